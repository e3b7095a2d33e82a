/*
 * Checks the helpers that read rule XML: locating a node, finding elements by name, mapping names
 * to numbers, reading attributes, refusing stray markup and printing. Short literals go through
 * parse(), a node is passed to one helper, and the result is compared with a fixed value. A
 * failure is checked by its rendered message and offset, which thrownMessage() joins into one
 * string for the readers that throw, while other helpers fill an ErrorInfo.
 */
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleAttributes.h"
#include "rules/definitions/RuleDocument.h"
#include "rules/definitions/RuleMarkup.h"
#include "rules/definitions/RuleVocabulary.h"
#include "rules/definitions/XmlHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

pugi::xml_document parse(const std::string& text)
{
    // The extra flag keeps comment nodes, which parse_default drops, so the tests can show that
    // helpers step over them. A parse failure is only recorded, because ASSERT can't be used in a
    // function that returns a value.
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str(), pugi::parse_default | pugi::parse_comments)) << text;
    return document;
}

// Expected offsets are UTF-16 positions computed once with Python:
// len(text[:text.index('<category>') + 1].encode('utf-16-le')) // 2
TEST(NodeOffset, CountsUtf16UnitsOfTheParsedText)
{
    const std::string text =
        "<rule><description><name>Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 \xf0\x9f\x98\x80 &amp; ok</name>"
        "<category>c</category></description></rule>";
    const auto document = parse(text);
    const pugi::xml_node category = document.child("rule").child("description").child("category");
    EXPECT_EQ(category.offset_debug(), 57);  // bytes, for contrast
    // Four two-byte letters shed one each and the four-byte emoji, a surrogate pair, sheds two: 57
    // - 4 - 2 = 51. The ampersand escape still counts as its five source characters.
    EXPECT_EQ(utils::xml::nodeOffset(category), 51);
    EXPECT_EQ(utils::xml::nodeOffset(document.child("rule")), 1);
}

TEST(NodeOffset, ExactAfterTheParserRewroteEscapesAndLineEnds)
{
    // Computed with Python: len(text[:text.index(tag) + 1].encode("utf-16-le")) // 2
    const std::string text = "<rule>\r\n<name>\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e&amp;\xf0\x9f\x98\x80</name>\r\n"
                             "<note>a\r\nb \xc3\xa9</note><x/></rule>";
    // pugixml shortens the escape to one character and CR LF to one line feed, yet offsets must
    // count the source as written: the note tag follows 33 units, hence 34, and its element takes
    // 19 more, hence 53 for x.
    const rulez::RuleDocument document = rulez::loadRuleDocument(text, true);
    const pugi::xml_node x = document.node.child("rule").child("x");
    ASSERT_TRUE(x);
    EXPECT_EQ(utils::xml::nodeOffset(x), 53);
    EXPECT_EQ(utils::xml::nodeOffset(document.node.child("rule").child("note")), 34);
}

TEST(NodeOffset, EmptyAndUnparsedNodes)
{
    // Zero stands for no node at all; -1, below, for a node built in memory, which has no source
    // text to point into.
    EXPECT_EQ(utils::xml::nodeOffset(pugi::xml_node()), 0);
    pugi::xml_document built;
    const pugi::xml_node rule = built.append_child("rule");
    EXPECT_EQ(utils::xml::nodeOffset(rule), -1);
}

TEST(FindChildIgnoreCase, MatchesWholeNamesInAnyCase)
{
    // The first child begins with the sought name, so a prefix match would stop there and return
    // the wrong element.
    const auto document = parse("<rule><maliciousTargets/><MALICIOUSTARGET name='x'/><!-- c --></rule>");
    const pugi::xml_node rule = document.child("rule");
    const pugi::xml_node found = utils::xml::findChildIgnoreCase(rule, u"maliciousTarget");
    ASSERT_TRUE(found);
    EXPECT_STREQ(found.name(), "MALICIOUSTARGET");
    EXPECT_FALSE(utils::xml::findChildIgnoreCase(rule, u"malicious"));
    EXPECT_FALSE(utils::xml::findChildIgnoreCase(rule, u"maliciousTargetX"));

    const auto wide = parse("<r><na\xc3\xafve/><caf\xc3\xa9 x='1'/></r>");
    EXPECT_TRUE(utils::xml::findChildIgnoreCase(wide.child("r"), u"CAF\u00e9"));
    EXPECT_FALSE(utils::xml::findChildIgnoreCase(wide.child("r"), u"cafe"));
    EXPECT_FALSE(utils::xml::findChildIgnoreCase(pugi::xml_node(), u"rule"));
}

TEST(NextChildElement, SkipsTextAndCommentsAndFindsAnyCase)
{
    const auto document = parse("<actions>text<!-- c --><Action n='1'/><other/><ACTION n='2'/></actions>");
    const pugi::xml_node actions = document.child("actions");
    // An empty cursor starts the walk at the first child and each call moves it to the next match.
    // It is empty again at the end, and "12" shows both spellings visited once, in document order.
    pugi::xml_node cursor;
    std::string seen;
    while (rulez::nextChildElement(actions, cursor, rulez::element::action))
        seen += cursor.attribute("n").value();
    EXPECT_EQ(seen, "12");
    EXPECT_FALSE(cursor);
}

TEST(RuleVocabulary, NamesNumbersAndBits)
{
    EXPECT_EQ(rulez::elementName(rulez::element::definition), "definition");
    EXPECT_EQ(rulez::elementName(rulez::element::maliciousTarget), "maliciousTarget");
    EXPECT_EQ(rulez::elementName(rulez::element::item), "item");
    // The literal must be 64 bits wide, since a shift by 34 doesn't fit a 32-bit int. The lookup
    // ignores case.
    EXPECT_EQ(rulez::elementFromName("RULE-REF"), 1ull << 34);
    EXPECT_EQ(rulez::elementFromName("aggregateon"), 1ull << 29);
    EXPECT_EQ(rulez::elementFromName("rules"), rulez::element::unknownElement);
    EXPECT_EQ(rulez::attributeName(0), "operator");
    EXPECT_EQ(rulez::attributeName(9), "process");
    EXPECT_EQ(rulez::allowedAttributes(rulez::element::condition), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_TRUE(rulez::allowedAttributes(rulez::element::definition).empty());

    const auto document = parse("<ancestor distance='2' unique=''/>");
    EXPECT_TRUE(rulez::hasRuleAttribute(document.child("ancestor"), rulez::attribute::distance));
    EXPECT_FALSE(rulez::hasRuleAttribute(document.child("ancestor"), rulez::attribute::unique));

    // Surrounding blanks and case are ignored. An unlisted word gives 4 here, whereas an empty
    // platform name gives -1, so the two parsers don't share one failure value.
    EXPECT_EQ(rulez::parseMaliciousTargetKind(u" Parent "), 1);
    EXPECT_EQ(rulez::parseMaliciousTargetKind(u"NONE"), 3);
    EXPECT_EQ(rulez::parseMaliciousTargetKind(u"foo"), 4);
    EXPECT_EQ(rulez::parseOsPlatformName(u"linux"), 2);
    EXPECT_EQ(rulez::parseOsPlatformName(u""), -1);
}

// Turns a ParsingError into "message @offset", so one comparison covers both. Another exception
// type passes through and fails the test.
std::string thrownMessage(const std::function<void()>& read)
{
    try
    {
        read();
    }
    catch (const utils::xml::ParsingError& error)
    {
        return error.localizedMessage().render() + " @" + std::to_string(error.offset);
    }
    return "no error";
}

TEST(AttributeReaders, UnsignedCountAndDuration)
{
    struct Case
    {
        std::string element;
        std::string expected;  // value or message with offset
    };
    // Leading blanks are skipped and reading stops at the first character that isn't a digit. The
    // limit is 2^32 - 1 = 4294967295; one more is refused, not wrapped. The offset 1 belongs to
    // the element, not the attribute.
    const Case cases[] = {
        {"<e value=' 12abc'/>", "12"},
        {"<e value='4294967295'/>", "4294967295"},
        {"<e value='4294967296'/>", "\"4294967296\" is not a valid value for the property value @1"},
        {"<e value='abc'/>", "\"abc\" is not a valid value for the property value @1"},
        {"<e value=''/>", "\"\" is not a valid value for the property value @1"},
        {"<e/>", "\"value\" - a required attribute is missing @1"},
    };
    for (const auto& c : cases)
    {
        const auto document = parse(c.element);
        std::string result;
        const std::string error =
            thrownMessage([&] { result = std::to_string(rulez::readUnsignedAttribute(document.child("e"), "value")); });
        EXPECT_EQ(error == "no error" ? result : error, c.expected) << c.element;
    }

    const auto counts = parse("<r><sequence count='0'/><threshold count='3' interval='5' maxSpan='1h'/></r>");
    const pugi::xml_node sequence = counts.child("r").child("sequence");
    const pugi::xml_node threshold = counts.child("r").child("threshold");
    // The sequence tag opens at index 3, so its offset is 4; the element takes 21 characters,
    // which puts threshold at 25.
    EXPECT_EQ(thrownMessage([&] { rulez::readCount(sequence); }),
              "\"0\" is not a valid value for the property count @4");
    EXPECT_EQ(rulez::readCount(threshold), 3u);
    // One hour in ticks of 100 ns is 3600 * 10,000,000. A bare 5 without a unit is refused below.
    EXPECT_EQ(rulez::readDurationAttribute(threshold, "maxSpan").count(), 36'000'000'000);
    EXPECT_EQ(thrownMessage([&] { rulez::readDurationAttribute(threshold, "interval"); }),
              "Invalid duration parameter value: 5 @25");

    utils::ErrorInfo error;
    std::u16string value;
    EXPECT_FALSE(rulez::readRequiredAttribute(value, sequence, "name", error));
    EXPECT_EQ(error.messages.render(), "\"name\" - a required attribute is missing");
    EXPECT_EQ(error.offset, 4);
    EXPECT_TRUE(rulez::readRequiredAttribute(value, threshold, "count", error));
    EXPECT_EQ(value, u"3");
}

TEST(ValidateRuleMarkup, ReportsTheFirstStrayMarkup)
{
    struct Case
    {
        std::string definition;
        std::string expected;  // message, or "clean"
        std::string offsetOf;  // the text whose '<' the offset points behind
    };
    // White space between elements, comments and attribute names in another case pass. Text is
    // refused even after a child element. For an unknown child the offset is that of its parent,
    // and an unknown top element is reported before its text.
    const Case cases[] = {
        {"<definition><process><condition component='a' property='b' condition='is' value='c'/></process></definition>",
         "clean", ""},
        {"<definition>\n  <process>\n    <!-- note -->\n    <operator type='and'><condition "
         "COMPONENT='a'/></operator>\n  </process>\n</definition>",
         "clean", ""},
        {"<definition><process><condition foo='1'/></process></definition>",
         "Tag <condition> can't contain the attribute \"foo\"", "<condition"},
        {"<definition x='1'><process/></definition>", "Tag <definition> can't contain an attribute", "<definition"},
        {"<definition><process><operator type='or'>text</operator></process></definition>",
         "Tag <operator> can't contain text", "<operator"},
        {"<definition><process><bogus/></process></definition>", "Invalid markup: <bogus> in <process>", "<process"},
        {"<definition><process><condition/>tail</process></definition>", "Tag <process> can't contain text",
         "<process"},
        {"<bogus>text</bogus>", "Invalid tag: <bogus>", "<bogus"},
        {"<definition><process><operations operator='and'><operation "
         "type='WriteFile'/></operations></process></definition>",
         "clean", ""},
    };
    for (const auto& c : cases)
    {
        const auto document = parse(c.definition);
        utils::ErrorInfo error;
        const bool clean = rulez::validateRuleMarkup(document.first_child(), error);
        EXPECT_EQ(clean ? std::string("clean") : error.messages.render(), c.expected) << c.definition;
        if (!clean)
        {
            // find gives the index of '<', and one more is the name behind it. Searching bytes
            // works because these definitions are ASCII, where a byte equals a UTF-16 unit.
            EXPECT_EQ(error.offset, static_cast<std::int64_t>(c.definition.find(c.offsetOf) + 1)) << c.definition;
        }
    }
}

TEST(XmlPrinting, DeclarationDefinitionAndRuleName)
{
    pugi::xml_document document =
        parse("<RULE><Definition><process><condition value='a&lt;b'/></process></Definition></RULE>");
    // The second call must change nothing, since XML allows only one declaration.
    utils::xml::ensureUtf8Declaration(document);
    utils::xml::ensureUtf8Declaration(document);
    const std::string printed = utils::xml::nodeToString(document, "", pugi::format_raw);
    EXPECT_EQ(printed, "<?xml version=\"1.0\" encoding=\"utf-8\"?><RULE><Definition><process><condition "
                       "value=\"a&lt;b\"/></process></Definition></RULE>");

    // The element is found in any case and indented by four spaces, and the value appears
    // unescaped, unlike in the raw print above.
    EXPECT_EQ(rulez::getDefinitionXml(document),
              "<Definition>\n    <process>\n        <condition value=\"a<b\" />\n    </process>\n</Definition>\n");
    EXPECT_EQ(rulez::getDefinitionXml(parse("<rule/>")), "");

    // CDATA is unwrapped and blanks are trimmed. Broken markup after the name doesn't matter, and
    // text without a name element gives a fixed fallback.
    EXPECT_EQ(rulez::extractRuleName("<rule><NAME> <![CDATA[x]]> </NAME>"), "x");
    EXPECT_EQ(rulez::extractRuleName("<rule><name>Plain name</name><broken"), "Plain name");
    EXPECT_EQ(rulez::extractRuleName("<rule><nam>x</nam>"), "<Invalid Rule Name>");
}

}  // namespace
