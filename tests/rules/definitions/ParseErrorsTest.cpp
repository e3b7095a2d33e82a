/*
 * Checks how parse failures travel from the XML loader to whoever shows them: several error
 * records are merged into one, an exception carries a localized message with an offset, and the
 * loaders throw it. Expected texts are compared literally, so a change to a message, its
 * punctuation or its trailing tab fails here. The loader tests run short documents through
 * loadXmlOrThrow or loadRuleDocument and look at either the resulting tree or the rendered
 * exception.
 */
#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleDocument.h"
#include "rules/definitions/XmlLoading.h"

#include <gtest/gtest.h>

#include <string>

#include "common/localization/Language.h"

namespace
{

// Message 250 renders in English as "Missing tag: " followed by the tag, so records can be told
// apart by text as well as by offset.
utils::ErrorInfo errorAt(std::int64_t offset, std::string tag)
{
    return utils::ErrorInfo{offset, utils::makeLocalizedMessageList(250, std::move(tag)), 0};
}

TEST(CombineParseErrors, NoErrorLeavesTheRecordAlone)
{
    // The record starts with an offset and a message of its own; a default one could not show
    // whether an empty error list overwrote anything.
    utils::ErrorInfo merged{7, utils::makeLocalizedMessageList(250, std::string("x")), 0};
    EXPECT_TRUE(rulez::combineParseErrors({}, merged));
    EXPECT_EQ(merged.offset, 7);
    EXPECT_EQ(merged.messages.render(), "Missing tag: x");
}

TEST(CombineParseErrors, OneErrorKeepsItsPosition)
{
    utils::ErrorInfo merged;
    // A lone error gets the unnumbered "Found error" wording, and its offset 42 replaces the one
    // the fresh record started with.
    EXPECT_FALSE(rulez::combineParseErrors({errorAt(42, "category")}, merged));
    EXPECT_EQ(merged.offset, 42);
    EXPECT_EQ(merged.messages.render(), "Found error: Missing tag: category.");
}

TEST(CombineParseErrors, SeveralErrorsAreNumberedAndKeepTheEarlierPosition)
{
    utils::ErrorInfo merged;
    // 5 lies before 10, 20 and 30, so a merge that simply took over the first error's offset would
    // show up as 10.
    merged.offset = 5;
    const utils::ErrorInfoList errors{errorAt(10, "description"), errorAt(20, "category"), errorAt(30, "name")};
    EXPECT_FALSE(rulez::combineParseErrors(errors, merged));
    EXPECT_EQ(merged.offset, 5);
    EXPECT_EQ(merged.messages.render(), "Found 3 errors.\n"
                                        "  1. Missing tag: description.\t\n"
                                        "  2. Missing tag: category.\t\n"
                                        "  3. Missing tag: name.\t\n");
}

TEST(CombineParseErrors, NestedMessagesFollowTheReadersLanguage)
{
    utils::ErrorInfo merged;
    rulez::combineParseErrors({errorAt(1, "a"), errorAt(2, "b")}, merged);
    // The language is chosen only after the merge, so merging must not freeze the nested messages
    // as English text.
    const std::string japanese = merged.messages.renderIn(Localization::JA_JP);
    // Searching backwards from position 0 can match only at index 0, which makes this a
    // starts-with check.
    EXPECT_EQ(japanese.rfind("2 件のエラーが見つかりました。\n", 0), 0u) << japanese;
    EXPECT_NE(japanese.find("  1. "), std::string::npos);
    EXPECT_NE(japanese.find("。\t\n"), std::string::npos);
}

TEST(ParsingError, CarriesMessagePositionAndEnglishWhat)
{
    const utils::xml::ParsingError withOffset(utils::makeLocalizedMessageList(249, std::string("name")), 17);
    EXPECT_EQ(withOffset.offset, 17);
    EXPECT_STREQ(withOffset.what(), "\"name\" - a required attribute is missing");

    const utils::xml::ParsingError plain(163);
    EXPECT_EQ(plain.offset, 0);
    EXPECT_STREQ(plain.what(), "No XML code found");

    // The first argument is the enclosing tag, the other two are the alternatives the message
    // offers.
    const auto unknown = utils::xml::ParsingError::unknownTag("exclusions", "exclusionMetadata", "rule");
    EXPECT_EQ(unknown.localizedMessage().render(),
              "Unknown tag inside <exclusions>, expected <exclusionMetadata> or <rule>");

    // Readers that try one structure after another catch it as a parsing error.
    try
    {
        throw utils::xml::NotForThisStructError();
    }
    catch (const utils::xml::ParsingError& error)
    {
        EXPECT_EQ(error.offset, 0);
        // Code that shows a caught parsing error has to cope with an empty message, because this
        // subtype carries none.
        EXPECT_TRUE(error.localizedMessage().empty());
    }
}

// Turns a load into one comparable string: the rendered message of the exception, or "loaded" if
// nothing was thrown.
std::string loadFailure(const std::string& text)
{
    pugi::xml_document document;
    try
    {
        utils::xml::loadXmlOrThrow(document, text.data(), text.size(), utils::xml::ruleParseOptions);
    }
    catch (const utils::xml::ParsingError& error)
    {
        // The parser's position stands only in the message text here; the exception's own offset
        // stays 0.
        EXPECT_EQ(error.offset, 0);
        return error.localizedMessage().render();
    }
    return "loaded";
}

// In the mismatch case the opening tags take bytes 0 to 11, x is byte 12 and the closing tag
// starts at 13, so 15 is the first letter of the name that does not fit. An unclosed comment or
// CDATA section is reported just behind its opening mark, at 10 and 15. Text without an element is
// read to its end, hence 9.
TEST(LoadXmlOrThrow, ReportsWhatTheParserFoundAndWhere)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    // Positions are the parser's byte offsets: where it gave up.
    const Case cases[] = {
        {"<rule><name>x</name></rule>", "loaded"},
        {"<rule><name>x</rule>", "Parse error: \"Start-end tags mismatch\", position: 15"},
        {"<rule><!-- open", "Parse error: \"Error parsing comment\", position: 10"},
        {"<rule a=1/>", "Parse error: \"Error parsing element attribute\", position: 8"},
        {"", "Parse error: \"No document element found\", position: 0"},
        {"just text", "Parse error: \"No document element found\", position: 9"},
        {"<rule><![CDATA[x</rule>", "Parse error: \"Error parsing CDATA section\", position: 15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadFailure(c.text), c.expected) << c.text;
}

// Null is told apart from empty: the empty string in the table above reports a missing document
// element instead.
TEST(LoadXmlOrThrow, NullTextHasNoXmlCode)
{
    pugi::xml_document document;
    try
    {
        utils::xml::loadXmlOrThrow(document, nullptr, 0, utils::xml::ruleParseOptions);
        FAIL() << "no exception";
    }
    catch (const utils::xml::ParsingError& error)
    {
        EXPECT_EQ(error.localizedMessage().render(), "No XML code found");
    }
}

TEST(LoadXmlOrThrow, ReplacesWhatTheDocumentHeld)
{
    pugi::xml_document document;
    const std::string first = "<a/>";
    const std::string second = "<b/>";
    utils::xml::loadXmlOrThrow(document, first.data(), first.size(), utils::xml::ruleParseOptions);
    utils::xml::loadXmlOrThrow(document, second.data(), second.size(), utils::xml::ruleParseOptions);
    EXPECT_STREQ(document.first_child().name(), "b");
    // A load that appended to the old tree would leave a second root element here.
    EXPECT_FALSE(document.first_child().next_sibling());
}

TEST(ParseStatusMessage, EveryStatusHasItsText)
{
    EXPECT_EQ(utils::xml::parseStatusMessage(pugi::status_ok).render(), "No error");
    EXPECT_EQ(utils::xml::parseStatusMessage(pugi::status_append_invalid_root).render(),
              "Unable to append nodes: the root is not an element or document");
    EXPECT_EQ(utils::xml::parseStatusMessage(pugi::status_bad_pi).render(),
              "Error parsing document declaration/processing instruction");
    // A number without an enumerator must still give a text.
    EXPECT_EQ(utils::xml::parseStatusMessage(static_cast<pugi::xml_parse_status>(99)).render(), "Unknown error");
}

// The declaration and the comment must survive as nodes too, although pugixml's default options
// would drop both.
TEST(LoadRuleDocument, LowerCasesElementNamesOnly)
{
    const std::string text =
        "<?xml version=\"1.0\"?>\n<!-- Kept -->\n<Rule><DESCRIPTION><Name>Keep Me</Name></DESCRIPTION>"
        "<Actions><Action name=\"KillProcess\"/></Actions></Rule>";
    const rulez::RuleDocument document = rulez::loadRuleDocument(text, true);
    ASSERT_FALSE(document.empty());
    EXPECT_EQ(document.node.first_child().type(), pugi::node_declaration);
    EXPECT_STREQ(document.node.first_child().next_sibling().value(), " Kept ");
    const pugi::xml_node rule = document.node.child("rule");
    ASSERT_TRUE(rule);
    EXPECT_STREQ(rule.child("description").child("name").text().get(), "Keep Me");
    EXPECT_STREQ(rule.child("actions").child("action").attribute("name").value(), "KillProcess");
    // Lower-casing does not move the element in the text.
    EXPECT_EQ(rule.offset_debug(), static_cast<std::ptrdiff_t>(text.find("<Rule") + 1));
}

TEST(LoadRuleDocument, WithoutParsingTheTextIsNotRead)
{
    EXPECT_TRUE(rulez::loadRuleDocument(std::string_view(), false).empty());
    // This text would throw if it were parsed.
    EXPECT_TRUE(rulez::loadRuleDocument("<not xml", false).empty());
}

TEST(LoadRuleDocument, BadTextThrows)
{
    EXPECT_THROW(rulez::loadRuleDocument(std::string_view(), true), utils::xml::ParsingError);
    try
    {
        // The opening tags fill bytes 0 to 17 and the closing tag starts at 18, so its name is at
        // 20.
        rulez::loadRuleDocument("<rule><definition></rule>", true);
        FAIL() << "no exception";
    }
    catch (const utils::xml::ParsingError& error)
    {
        EXPECT_EQ(error.localizedMessage().render(), "Parse error: \"Start-end tags mismatch\", position: 20");
    }
}

TEST(LoadRuleDocument, ReadsUtf16Text)
{
    // The byte order mark lets the parser recognise UTF-16. The size counts 16-bit units, so the
    // byte view below needs it doubled, and the tree then holds UTF-8, where this letter takes two
    // bytes.
    const std::u16string wide = u"\uFEFF<RULE><name>\u00e9</name></RULE>";
    const rulez::RuleDocument document =
        rulez::loadRuleDocument(std::string_view(reinterpret_cast<const char*>(wide.data()), wide.size() * 2), true);
    EXPECT_STREQ(document.node.child("rule").child("name").text().get(), "\xc3\xa9");
}

}  // namespace
