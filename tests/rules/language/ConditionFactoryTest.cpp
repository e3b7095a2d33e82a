/*
 * Turns small XML condition elements into typed conditions and checks either the stored comparison
 * or the recorded error. The fixture writes the element text, parses it, looks the property up in
 * a fake provider and passes both to the factory, which registers its result in the condition
 * table of the fake site. Tests then read the comparison back by its id. Within one test the
 * builds share that table, so repeated builds can be checked for shared ids and failed ones for
 * leaving it unchanged. A last test compares the operator tables with the set of comparators that
 * exist.
 */
#include "rules/language/ConditionFactory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/utils/TextConversion.h"
#include "rules/conditions/LogicalNot.h"
#include "rules/conditions/PropertyComparator.h"
#include "rules/language/OperatorKeywords.h"
#include "tests/rules/language/LanguageFakes.h"

using events::PrefixedPath;

namespace
{

using languagetest::FakeProperty;
using languagetest::FakeProvider;
using languagetest::FakeSite;
using languagetest::Fragment;
using rules::ConditionId;
using rules::EComparisonOperator;
using rules::kNoConditionId;

// One property of every type, in type order, and one with named values.
std::vector<FakeProperty> everyType()
{
    // The last entry is a second integer property: its type has named values only through this
    // property, so "high" is accepted for Level and refused for Count.
    return {
        {u"Text", rules::PT_String},
        {u"Exact", rules::PT_CaseSensitiveString},
        {u"Dual", rules::PT_DualString},
        {u"Count", rules::PT_Integer},
        {u"Size", rules::PT_UnsignedInteger},
        {u"Flag", rules::PT_Bool},
        {u"Path", rules::PT_Path},
        {u"Hash", rules::PT_Hash},
        {u"Ip4", rules::PT_IpAddressV4},
        {u"Ip6", rules::PT_IpAddressV6},
        {u"Time", rules::PT_DateTime},
        {u"Tags", rules::PT_StringsSet},
        {u"Ip4s", rules::PT_IpV4AddressesSet},
        {u"Ip6s", rules::PT_IpV6AddressesSet},
        {u"Dns", rules::PT_DnsResponseTypeSet},
        {u"Id", rules::PT_Uuid},
        {u"Level", rules::PT_Integer},
    };
}

// Outcome of one build. A refused condition leaves id at kNoConditionId, and error and offset then
// say what was wrong and where in the element text, counted in UTF-16 units.
struct Built
{
    ConditionId id = kNoConditionId;
    std::string error;  // English text of the recorded message
    std::int64_t offset = 0;
};

// GoogleTest makes a new fixture for each test, so the condition table starts empty and ids from
// one test mean nothing in another.
class ConditionFactoryTest : public ::testing::Test
{
protected:
    ConditionFactoryTest()
    {
        auto provider = std::make_unique<FakeProvider>(u"Comp", everyType());
        // The raw pointer has to be taken before the move on the next line, which leaves the local
        // unique_ptr empty.
        m_provider = provider.get();
        site.addProvider(std::move(provider));
    }

    // Builds the condition element text (its keyword given already lower-cased, as the parser hands
    // it over) for the named property.
    Built build(const std::string& property, const std::string& keyword, const std::string& element,
                std::uint32_t platform = 0)
    {
        // The fragment must stay alive until the factory returns, because the factory works on the
        // root element inside it.
        Fragment fragment(element);
        EXPECT_TRUE(fragment.ok) << element;
        unsigned index = 0;
        // Fills index, which the type lookup and the factory call below both depend on. An unknown
        // name is reported as a failure of the test, not as a build error.
        EXPECT_TRUE(m_provider->findProperty(utils::toWide(property), index)) << property;
        utils::ErrorInfo error;
        // The context refers to the local error object, so what the factory records through it can
        // be read below once the call is over.
        const rules::ConditionBuildContext context{site, error, platform};
        Built built;
        // The keyword goes in as its own argument beside the element that also holds it, so a
        // direct caller of build has to keep the two the same. The property type is asked for the
        // same platform the context carries.
        built.id = rules::createTypedCondition(context, m_provider->propertyType(index, platform), *m_provider, index,
                                               utils::toWide(property), utils::toWide(keyword), fragment.root());
        built.error = error.messages.render();
        built.offset = error.offset;
        return built;
    }

    // Pastes the value between single quotes without escaping it, so a value containing an
    // apostrophe, an ampersand or a less-than sign would break the XML or change its meaning.
    Built buildValue(const std::string& property, const std::string& keyword, const std::string& value,
                     std::uint32_t platform = 0)
    {
        return build(property, keyword,
                     "<condition component='Comp' property='" + property + "' condition='" + keyword + "' value='" +
                         value + "'/>",
                     platform);
    }

    // Puts each value into an item child and leaves the value attribute off the condition itself,
    // the form that list conditions need. Values are not escaped here either.
    Built buildItems(const std::string& property, const std::string& keyword, const std::vector<std::string>& values)
    {
        std::string element = "<condition component='Comp' property='" + property + "' condition='" + keyword + "'>";
        for (const auto& value : values)
            element += "<item value='" + value + "'/>";
        return build(property, keyword, element + "</condition>");
    }

    // Gives null when the id does not lead to a comparator of exactly this type and operator. The
    // pointer leads into the condition held by the site and not into built, so callers may pass a
    // temporary and keep the result for the rest of the test.
    template <rules::EPropertyType N, EComparisonOperator Op>
    const typename rules::PropertyComparator<N, Op>::Value* valueOf(const Built& built) const
    {
        const auto* comparator = site.conditionAs<rules::PropertyComparator<N, Op>>(built.id);
        return comparator != nullptr ? &comparator->value() : nullptr;
    }

    // Holds the condition table that all builds of one test add to. Checks on its size therefore
    // count the conditions of earlier builds in the same test as well.
    FakeSite site;

private:
    // Does not own the provider, which was handed to the site, so it must not be used beyond the
    // life of the site.
    FakeProvider* m_provider = nullptr;
};

// The keywords each type accepts and the name message 219 gives the type, as the rule language
// documents them.
TEST_F(ConditionFactoryTest, KeywordsAcceptedByEachPropertyType)
{
    // What one type should accept. The sample must be a valid value for the property, or an
    // accepted operator would fail on its value. Operators lists positive keywords only, since the
    // negative ones follow from the pairs below.
    struct Row
    {
        std::string property;
        std::string sample;
        std::set<std::string> operators;
        std::string displayName;
    };
    const std::string text = "is starts contains ends in isempty";
    // The set types accept only contains and isempty, and messages name them after their elements:
    // Tags is reported as a case insensitive string, just like Text.
    const std::vector<Row> rows = {
        {"Text", "a", {"is", "starts", "contains", "ends", "in", "isempty"}, "case insensitive string"},
        {"Exact", "a", {"is", "starts", "contains", "ends", "in", "isempty"}, "case sensitive string"},
        {"Dual", "a", {"is", "starts", "contains", "ends", "in", "isempty"}, "string"},
        {"Count", "5", {"is", "less", "greater", "contains", "in", "isempty"}, "integer"},
        {"Size", "5", {"is", "less", "greater", "contains", "in", "isempty"}, "unsigned integer"},
        {"Flag", "true", {"is", "isempty"}, "boolean"},
        {"Path", "C:\\x", {"is", "starts", "contains", "ends", "in", "isempty"}, "path"},
        {"Hash", "ab", {"is", "in", "isempty"}, "hash"},
        {"Ip4", "10.0.0.1", {"is", "in", "isempty"}, "ipv4 address"},
        {"Ip6", "::1", {"is", "in", "isempty"}, "ipv6 address"},
        {"Time", "2024-01-01 00:00:00", {"is", "less", "greater", "in", "isempty"}, "data and time"},
        {"Tags", "a", {"contains", "isempty"}, "case insensitive string"},
        {"Ip4s", "10.0.0.1", {"contains", "isempty"}, "ipv4 address"},
        {"Ip6s", "::1", {"contains", "isempty"}, "ipv6 address"},
        {"Dns", "A", {"contains", "isempty"}, "dns response type"},
        {"Id", "{12345678-1234-1234-1234-123456789abc}", {"is", "in", "isempty"}, "uuid"},
    };
    // Each negative keyword is the exact opposite of its partner, so less pairs with
    // greaterorequal and not with greater: 5 is not less than 5, but it is greater than or equal
    // to 5.
    const std::map<std::string, std::string> negatives = {
        {"is", "isnot"},
        {"starts", "notstarts"},
        {"contains", "notcontains"},
        {"less", "greaterorequal"},
        {"greater", "lessorequal"},
        {"ends", "notends"},
        {"isempty", "isnotempty"},
        {"in", "notin"},
    };
    // The positive keyword picks the shape of the element even when the negative one is being
    // built, because notin needs items just as in does and isnotempty must go without a value just
    // like isempty.
    const auto buildWith = [&](const Row& row, const std::string& keyword, const std::string& positive) {
        if (positive == "isempty")
            return build(row.property, keyword,
                         "<condition component='Comp' property='" + row.property + "' condition='" + keyword + "'/>");
        if (positive == "in")
            return buildItems(row.property, keyword, {row.sample});
        return buildValue(row.property, keyword, row.sample);
    };

    for (const Row& row : rows)
    {
        for (const auto& [positive, negative] : negatives)
        {
            // Both forms are built before the type's operators are looked at, since a type that
            // lacks an operator must refuse its negation too.
            const Built positiveBuilt = buildWith(row, positive, positive);
            const Built negativeBuilt = buildWith(row, negative, positive);
            if (row.operators.count(positive) == 0)
            {
                // The message has to quote the keyword as it was written. For Flag, greaterorequal
                // is reported under that name and not as less, the operator it is built on.
                for (const auto& [keyword, built] :
                     {std::pair{positive, positiveBuilt}, std::pair{negative, negativeBuilt}})
                {
                    EXPECT_EQ(built.id, kNoConditionId) << row.property << " " << keyword;
                    EXPECT_EQ(built.error, "\"" + keyword + "\" condition is not supported for the " + row.displayName +
                                               " properties")
                        << row.property;
                }
                continue;
            }
            ASSERT_NE(positiveBuilt.id, kNoConditionId)
                << row.property << " " << positive << ": " << positiveBuilt.error;
            ASSERT_NE(negativeBuilt.id, kNoConditionId)
                << row.property << " " << negative << ": " << negativeBuilt.error;
            EXPECT_TRUE(site.table[positiveBuilt.id]->isPropertyComparison());
            std::u16string printed;
            site.table[positiveBuilt.id]->print(site.table, 0, printed);
            // The trailing space in the searched text matters: without it, a condition printed as
            // "Comp::Text isempty" would also pass for "is".
            EXPECT_NE(utils::toUtf8(printed).find("Comp::" + row.property + " " + positive + " "), std::string::npos)
                << utils::toUtf8(printed);
            // A negative keyword has no comparator of its own. It becomes a LogicalNot around the
            // positive comparison, and as equal conditions share an id, its operand is the very
            // condition built just before.
            const auto* negation = site.conditionAs<rules::LogicalNot>(negativeBuilt.id);
            ASSERT_NE(negation, nullptr) << row.property << " " << negative;
            EXPECT_EQ(negation->operand(), positiveBuilt.id);
        }
    }
}

TEST_F(ConditionFactoryTest, KeywordsAreComparedExactly)
{
    struct Case
    {
        std::string keyword;
        std::string property;
        std::string error;
    };
    // Blanks around a keyword are not trimmed. A word that no type knows, such as equals, gets the
    // same message as a known one that this type lacks, such as in for Flag.
    const Case cases[] = {
        {" is", "Text", "\" is\" condition is not supported for the case insensitive string properties"},
        {"is ", "Text", "\"is \" condition is not supported for the case insensitive string properties"},
        {"equals", "Count", "\"equals\" condition is not supported for the integer properties"},
        {"in", "Flag", "\"in\" condition is not supported for the boolean properties"},
        {"starts", "Hash", "\"starts\" condition is not supported for the hash properties"},
        {"in", "Tags", "\"in\" condition is not supported for the case insensitive string properties"},
        {"less", "Text", "\"less\" condition is not supported for the case insensitive string properties"},
        {"", "Text", "\"\" condition is not supported for the case insensitive string properties"},
    };
    for (const auto& c : cases)
    {
        const std::size_t before = site.table.size();
        // The value attribute is written for each keyword, also for in, which may not have one.
        // The error still concerns the keyword, so support for the keyword is checked before the
        // attributes.
        const Built built = buildValue(c.property, c.keyword, "1");
        EXPECT_EQ(built.id, kNoConditionId) << c.keyword;
        EXPECT_EQ(built.error, c.error);
        EXPECT_EQ(built.offset, 1);  // the element's name follows the fragment's first character
        EXPECT_EQ(site.table.size(), before);
    }
}

TEST_F(ConditionFactoryTest, EmptinessTakesNoValue)
{
    const std::string start = "<condition component='Comp' property='Text' condition='";
    // An empty value attribute counts as none and is let through. Only a value with text in it is
    // refused, as the next build shows.
    const Built withEmptyValue = build("Text", "isempty", start + "isempty' value=''/>");
    EXPECT_NE(withEmptyValue.id, kNoConditionId) << withEmptyValue.error;
    const auto* empty = valueOf<rules::PT_String, EComparisonOperator::IsEmpty>(withEmptyValue);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->empty());

    const Built withValue = build("Text", "isempty", start + "isempty' value='x'/>");
    EXPECT_EQ(withValue.id, kNoConditionId);
    EXPECT_EQ(withValue.error, "Condition \"isempty\" can't use the attribute \"value\"");

    // The negation is built on isempty, yet the message must name isnotempty, the keyword the
    // rule's author wrote.
    const Built negatedWithValue = build("Text", "isnotempty", start + "isnotempty' value='x'/>");
    EXPECT_EQ(negatedWithValue.error, "Condition \"isnotempty\" can't use the attribute \"value\"");
}

TEST_F(ConditionFactoryTest, EqualConditionsShareOneId)
{
    const Built first = buildValue("Text", "is", "A");
    const Built second = buildValue("Text", "is", "a");  // lower-cased to the same value
    EXPECT_EQ(first.id, second.id);
    const Built negated = buildValue("Text", "isnot", "a");
    const Built negatedAgain = buildValue("Text", "isnot", "A");
    EXPECT_EQ(negated.id, negatedAgain.id);
    // The negation reuses the comparison that the first build registered instead of adding an
    // equal one.
    EXPECT_EQ(site.conditionAs<rules::LogicalNot>(negated.id)->operand(), first.id);
    // Four builds leave two entries: the comparison shared by "A" and "a", and one negation around
    // it.
    EXPECT_EQ(site.table.size(), 2u);
    // Exact keeps the case of its values, so here "A" and "a" are different conditions with
    // different ids.
    EXPECT_NE(buildValue("Exact", "is", "A").id, buildValue("Exact", "is", "a").id);
}

TEST_F(ConditionFactoryTest, FailedNegationRegistersNothing)
{
    // The operand fails first, so neither a comparison nor a LogicalNot around a missing operand
    // may be left in the table.
    const Built built = buildValue("Count", "isnot", "x");
    EXPECT_EQ(built.id, kNoConditionId);
    EXPECT_EQ(built.error, "\"x\" is not a valid value for the property Count");
    EXPECT_TRUE(site.table.empty());
}

TEST_F(ConditionFactoryTest, NumbersAndFlags)
{
    struct Case
    {
        std::string property;
        std::string value;
        std::optional<std::int64_t> expected;  // nothing: message 242
    };
    // Leading blanks are accepted, while trailing ones, hexadecimal and fractions are refused, and
    // a number too large for the type is an error instead of being clamped. Named values must
    // match in case: Level takes high as 3 but refuses High. A flag takes true or false in any
    // case, or a whole number, where anything but 0 is true, so -3 gives true.
    const Case cases[] = {
        {"Count", "16", 16},
        {"Count", " 16", 16},
        {"Count", "0x10", {}},
        {"Count", "16 ", {}},
        {"Count", "-1", -1},
        {"Count", "4.2", {}},
        {"Count", "99999999999999999999", {}},
        {"Level", "high", 3},
        {"Level", "low", 1},
        {"Level", "High", {}},
        {"Count", "high", {}},
        {"Flag", "FALSE", 0},
        {"Flag", "true", 1},
        {"Flag", "2", 1},
        {"Flag", "-3", 1},
        {"Flag", " 0", 0},
        {"Flag", "Yes", {}},
        {"Flag", "1 ", {}},
        {"Flag", "0x1", {}},
        {"Size", "18446744073709551615", -1},
        {"Size", "18446744073709551616", {}},
    };
    for (const auto& c : cases)
    {
        const Built built = buildValue(c.property, "is", c.value);
        if (!c.expected)
        {
            EXPECT_EQ(built.id, kNoConditionId) << c.property << " '" << c.value << "'";
            EXPECT_EQ(built.error, "\"" + c.value + "\" is not a valid value for the property " + c.property);
            continue;
        }
        ASSERT_NE(built.id, kNoConditionId) << c.property << " '" << c.value << "': " << built.error;
        // The property picks the comparator type, which has to be known at compile time. For Size
        // the expected -1 is cast to unsigned and becomes 18446744073709551615, the largest 64-bit
        // value, which the signed field could not hold directly.
        if (c.property == "Flag")
            EXPECT_EQ(*(valueOf<rules::PT_Bool, EComparisonOperator::Is>(built)), *c.expected != 0) << c.value;
        else if (c.property == "Size")
            EXPECT_EQ(*(valueOf<rules::PT_UnsignedInteger, EComparisonOperator::Is>(built)),
                      static_cast<std::uint64_t>(*c.expected));
        else
            EXPECT_EQ(*(valueOf<rules::PT_Integer, EComparisonOperator::Is>(built)), *c.expected) << c.value;
    }
}

TEST_F(ConditionFactoryTest, TextsKeepOrFoldTheirCase)
{
    const std::string value = "C:\\Windows\\NOTEPAD.EXE";
    EXPECT_EQ(*(valueOf<rules::PT_String, EComparisonOperator::Is>(buildValue("Text", "is", value))),
              u"c:\\windows\\notepad.exe");
    EXPECT_EQ(*(valueOf<rules::PT_CaseSensitiveString, EComparisonOperator::Is>(buildValue("Exact", "is", value))),
              u"C:\\Windows\\NOTEPAD.EXE");
    // A dual string keeps two forms of the value, the text as written and its lower-cased copy, so
    // a comparison can use either one.
    const auto* dual = valueOf<rules::PT_DualString, EComparisonOperator::Is>(buildValue("Dual", "is", value));
    ASSERT_NE(dual, nullptr);
    EXPECT_EQ(dual->written, u"C:\\Windows\\NOTEPAD.EXE");
    EXPECT_EQ(dual->lowered, u"c:\\windows\\notepad.exe");
    // When the text is already in lower case the two forms would be equal, and written is left
    // empty. Code that reads written must take an empty one to mean that lowered holds the text.
    const auto* lower = valueOf<rules::PT_DualString, EComparisonOperator::Is>(buildValue("Dual", "is", "c:\\x"));
    ASSERT_NE(lower, nullptr);
    EXPECT_TRUE(lower->written.empty());
    // No trimming before the conversion.
    EXPECT_EQ(*(valueOf<rules::PT_String, EComparisonOperator::Contains>(buildValue("Text", "contains", " A "))),
              u" a ");
}

TEST_F(ConditionFactoryTest, PathsFollowTheTargetPlatformAndSetsFoldCase)
{
    // The same text is built for two platforms, and each result is compared with what PrefixedPath
    // itself makes of it for that platform. The check after the loop proves the two readings
    // differ; otherwise a factory that ignored the platform would pass as well.
    for (const std::uint32_t platform : {0u, 2u})
    {
        const std::u16string text = u"/home/User/File.TXT";
        const auto* path = valueOf<rules::PT_Path, EComparisonOperator::Starts>(
            buildValue("Path", "starts", utils::toUtf8(text), platform));
        ASSERT_NE(path, nullptr) << platform;
        const PrefixedPath expected = PrefixedPath::fromFullPath(text, platform);
        EXPECT_EQ(path->kind, expected.kind) << platform;
        EXPECT_EQ(path->relativePath(), expected.relativePath()) << platform;
    }
    // The two platforms read this path differently, so the comparison above shows which one was used.
    EXPECT_FALSE(PrefixedPath::fromFullPath(u"/home/User/File.TXT", 0).relativePath() ==
                     PrefixedPath::fromFullPath(u"/home/User/File.TXT", 2).relativePath() &&
                 PrefixedPath::fromFullPath(u"/home/User/File.TXT", 0).kind ==
                     PrefixedPath::fromFullPath(u"/home/User/File.TXT", 2).kind);
    // The value sought in a string set is lower-cased like that of a case insensitive string.
    EXPECT_EQ(*(valueOf<rules::PT_StringsSet, EComparisonOperator::Contains>(buildValue("Tags", "contains", "Admin"))),
              u"admin");
}

TEST_F(ConditionFactoryTest, ValueLists)
{
    // The items are lower-cased before they enter a set, so "a", "A" and "a" come out as one
    // value.
    const auto* texts = valueOf<rules::PT_String, EComparisonOperator::In>(buildItems("Text", "in", {"a", "A", "a"}));
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts->size(), 1u);
    const auto* duals =
        valueOf<rules::PT_DualString, EComparisonOperator::In>(buildItems("Dual", "in", {"a", "A", "a"}));
    ASSERT_NE(duals, nullptr);
    // Dual strings stay a plain list: all three items are kept in their order, the repeated one
    // included, which is why the second can be reached by index.
    ASSERT_EQ(duals->size(), 3u);
    EXPECT_EQ((*duals)[1].written, u"A");
    // Named values work inside lists too, and can be mixed with plain numbers: high becomes 3 and
    // stands beside 7.
    const auto* levels = valueOf<rules::PT_Integer, EComparisonOperator::In>(buildItems("Level", "in", {"high", "7"}));
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(*levels, (std::unordered_set<std::int64_t>{3, 7}));

    // Elements of other names are skipped; "Item" is an item.
    const Built mixed = build("Count", "in",
                              "<condition component='Comp' property='Count' condition='in'><!-- c --><value value='9'/>"
                              "<Item value='1'/>text<ITEM value='2'/></condition>");
    ASSERT_NE(mixed.id, kNoConditionId) << mixed.error;
    // The 9 sits in an element named value and is left out without an error. The comment and the
    // loose text between the items are passed over as well.
    EXPECT_EQ(*(valueOf<rules::PT_Integer, EComparisonOperator::In>(mixed)), (std::unordered_set<std::int64_t>{1, 2}));
}

TEST_F(ConditionFactoryTest, ValueListErrors)
{
    // Offsets are those of the element's name in UTF-16 units: the comment holds a surrogate pair.
    const std::string prefix = "<condition component='Comp' property='Count' condition='";
    struct Case
    {
        std::string element;
        std::string keyword;
        std::string error;
        std::int64_t offset;
    };
    // The first offset past 1 counts 56 units of prefix, 4 for the end of the start tag, 11 for
    // the comment with its pair as 2, and 17 for the first item. The next item opens at 88, so its
    // name is at 89. An item whose value is missing or empty is reported at its own place, but one
    // with an invalid value at the condition, offset 1. The notin row has neither items nor a
    // legal attribute, and the attribute is reported first.
    const Case cases[] = {
        {prefix + "in' value='1'><item value='1'/></condition>", "in",
         "Condition \"in\" can't use the attribute \"value\"", 1},
        {prefix + "notin' value='1'/>", "notin", "Condition \"notin\" can't use the attribute \"value\"", 1},
        {prefix + "in'/>", "in", "Missing tag: item", 1},
        {prefix + "in'><value value='1'/></condition>", "in", "Missing tag: item", 1},
        {prefix + "in'><!-- \xF0\x9F\x98\x80 --><item value='1'/><item/></condition>", "in",
         "\"value\" - a required attribute is missing", 89},
        {prefix + "in'><item value='1'/><item value=''/></condition>", "in",
         "\"value\" - a required attribute is missing", 78},
        {prefix + "in'><item value='\xF0\x9F\x98\x80'/><item value='2'/></condition>", "in",
         "\"\xF0\x9F\x98\x80\" is not a valid value for the property Count", 1},
    };
    for (const auto& c : cases)
    {
        const std::size_t before = site.table.size();
        const Built built = build("Count", c.keyword, c.element);
        EXPECT_EQ(built.id, kNoConditionId) << c.element;
        EXPECT_EQ(built.error, c.error) << c.element;
        EXPECT_EQ(built.offset, c.offset) << c.element;
        // Several rows fail only at a second item or on its value, so this also shows that items
        // read before the error leave no condition behind.
        EXPECT_EQ(site.table.size(), before);
    }
    const Built missing = build("Count", "is", prefix + "is'/>");
    EXPECT_EQ(missing.error, "\"value\" - a required attribute is missing");
}

TEST_F(ConditionFactoryTest, Addresses)
{
    struct Case
    {
        std::string value;
        std::optional<std::uint32_t> prefixLength;  // nothing: refused
        std::uint32_t mask = 0;                     // host byte order
    };
    // A prefix length above 32 is cut to 32, and a missing one, even after a slash, means 32 as
    // well, a single host. Length 0 gives an empty mask. A blank before the length is accepted,
    // one after it is not.
    const Case cases[] = {
        {"10.0.0.0/8", 8, 0xFF000000u},
        {"10.1.2.3", 32, 0xFFFFFFFFu},
        {"10.1.2.3/40", 32, 0xFFFFFFFFu},
        {"10.1.2.3/", 32, 0xFFFFFFFFu},
        {"10.1.2.3/ 16", 16, 0xFFFF0000u},
        {"10.1.2.3/0", 0, 0},
        {"10.1.2.3/8 ", {}},
        {"10.1.2", {}},
        {"10.1.2.3/x", {}},
    };
    for (const auto& c : cases)
    {
        const Built built = buildValue("Ip4", "is", c.value);
        if (!c.prefixLength)
        {
            EXPECT_EQ(built.error, "\"" + c.value + "\" is not a valid value for the property Ip4");
            continue;
        }
        const auto* network = valueOf<rules::PT_IpAddressV4, EComparisonOperator::Is>(built);
        ASSERT_NE(network, nullptr) << c.value << ": " << built.error;
        EXPECT_EQ(network->prefixLength, *c.prefixLength) << c.value;
        // The mask is stored in network byte order and has to be converted before it is compared
        // with a number such as 0xFF000000 for /8.
        EXPECT_EQ(ntohl(network->mask), c.mask) << c.value;
    }

    const auto* v6 = valueOf<rules::PT_IpAddressV6, EComparisonOperator::Is>(buildValue("Ip6", "is", "::1/64"));
    ASSERT_NE(v6, nullptr);
    // A length of 64 bits covers the first 8 of the 16 bytes, and the rest of the mask stays zero.
    for (std::size_t i = 0; i < v6->mask.size(); ++i)
        EXPECT_EQ(v6->mask[i], i < 8 ? 0xFF : 0x00) << i;
    // The address keeps its bits beyond the prefix: the final 1 of ::1 is still there under a /64
    // mask.
    EXPECT_EQ(v6->address[15], 1);
    EXPECT_EQ(buildValue("Ip6", "is", "10.0.0.1").id, kNoConditionId);
    EXPECT_NE(buildValue("Ip4s", "contains", "192.168.0.0/16").id, kNoConditionId);
    EXPECT_NE(buildValue("Ip6s", "contains", "fe80::/10").id, kNoConditionId);
}

TEST_F(ConditionFactoryTest, TimesHashesDnsTypesAndUuids)
{
    // 2024-03-01 10:00:00 UTC in 100 ns ticks (Python's calendar.timegm).
    const auto* time =
        valueOf<rules::PT_DateTime, EComparisonOperator::Less>(buildValue("Time", "less", "2024-02-30 10:00:00"));
    ASSERT_NE(time, nullptr);
    // February 30 is not refused but rolls over: 2024 has 29 days in February, so the day after
    // that is March 1.
    EXPECT_EQ(*time, 17092872000000000);
    // Text after a complete time is ignored, whereas a T in place of the blank between date and
    // time makes the value invalid.
    EXPECT_NE(buildValue("Time", "less", "2024-01-01 10:00:00 tomorrow").id, kNoConditionId);
    EXPECT_EQ(buildValue("Time", "less", "2024-01-01T10:00:00").id, kNoConditionId);
    EXPECT_EQ(buildValue("Time", "less", "1900-01-01 10:00:00").id, kNoConditionId);

    const auto* hash = valueOf<rules::PT_Hash, EComparisonOperator::Is>(buildValue("Hash", "is", "abc"));
    ASSERT_NE(hash, nullptr);
    // Digits are read in pairs, and an odd one at the end is dropped: "abc" gives the single byte
    // AB.
    EXPECT_EQ(*hash, std::string("\xAB"));
    EXPECT_EQ(buildValue("Hash", "is", "abzz").error, "\"abzz\" is not a valid value for the property Hash");

    const auto* dns =
        valueOf<rules::PT_DnsResponseTypeSet, EComparisonOperator::Contains>(buildValue("Dns", "contains", "aaaa"));
    ASSERT_NE(dns, nullptr);
    // Record types are given by name in either case, and AAAA is number 28 in DNS. The number
    // itself is not accepted as a value, as the next check shows.
    EXPECT_EQ(*dns, 28u);
    EXPECT_EQ(buildValue("Dns", "contains", "28").id, kNoConditionId);

    struct UuidCase
    {
        std::string text;
        bool accepted;
    };
    // Braces are optional and digits may be in either case. The dashes must be all present or all
    // absent, so a text lacking just one is refused. The all-zero identifier is refused with or
    // without braces.
    const UuidCase uuids[] = {
        {"00000000-0000-0000-0000-000000000000", false}, {"{00000000-0000-0000-0000-000000000000}", false},
        {"00000000-0000-0000-0000-000000000001", true},  {"{00000000-0000-0000-0000-00000000000A}", true},
        {"0000000000000000000000000000000b", true},      {"00000000-00000000-0000-00000000000b", false},
    };
    for (const auto& c : uuids)
    {
        const Built built = buildValue("Id", "is", c.text);
        EXPECT_EQ(built.id != kNoConditionId, c.accepted) << c.text;
        if (!c.accepted)
        {
            EXPECT_EQ(built.error, "\"" + c.text + "\" is not a valid value for the property Id");
        }
    }
}

TEST(OperatorKeywords, TablesCoverEveryComparatorOnce)
{
    // 63 comparators exist, each reachable by exactly one type row.
    std::size_t count = 0;
    for (unsigned type = 0; type < rules::kPropertyTypeCount; ++type)
        for (const EComparisonOperator op : rules::acceptedOperators(static_cast<rules::EPropertyType>(type)))
        {
            // The list of accepted operators and the separate support check must agree, or a
            // keyword could be accepted for a type that has no comparator for it.
            EXPECT_TRUE(rules::isSupportedComparison(static_cast<rules::EPropertyType>(type), op)) << type;
            ++count;
        }
    // The sum follows from the keyword rows tested above: six types with 6 operators, one with 5,
    // four with 3 and five with 2 make 36 + 5 + 12 + 10 = 63. Negative keywords add nothing, as
    // they have no comparators. A new comparator or type changes this number.
    EXPECT_EQ(count, 63u);
    // A type number without a row yields an empty list, so a caller sees no accepted operators.
    EXPECT_TRUE(rules::acceptedOperators(static_cast<rules::EPropertyType>(16)).empty());
}

}  // namespace
