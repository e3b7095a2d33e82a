/*
 * Feeds filter texts to the audit, detection, incident and generic parsers and compares the
 * resulting trees, mostly through their JSON form. The kinds share one grammar of comparisons,
 * AND, OR and parentheses, but differ in their keywords and in the plain fields they accept.
 * Keyword comparisons map words to column names and stored values, while plain ones keep the field
 * as written. Refused texts must end in a FilterSyntaxError that names the field if that was the
 * reason, and parsing must hold up under deep nesting and on several threads at once.
 */
#include "common/filters/FilterParsers.h"
#include "common/filters/BasicFilter.h"
#include "common/filters/ComplexFilter.h"
#include "common/filters/FilterSyntaxError.h"

#include <boost/uuid/string_generator.hpp>

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace
{

using namespace filter_parsers;

// Writes the tree into an empty string, since appendJson adds to what its argument already holds.
std::string json(const Filter& filter)
{
    std::string out;
    filter.appendJson(out);
    return out;
}

struct Case
{
    std::string text;
    std::string expected;
};

TEST(FilterParsersTest, AuditFilters)
{
    // A comparison may have its value on the left; the operator is then mirrored so that the
    // column comes first: "SUCCESS LE STATUS" becomes AHSTATUS GE 0. AND binds tighter than OR, so
    // "a AND b OR c" is an OR whose first child is the AND, and parentheses override that. A chain
    // of the same keyword gives one flat node with three children, not nested pairs. Times with an
    // offset come out in UTC: 10:20:30-05:30 is written as 15:50:30Z.
    const Case cases[] = {
        {"ACTION EQ LOGIN", R"({"AHOPERATION": {"EQ": 40}})"},
        {"LOGIN EQ ACTION", R"({"AHOPERATION": {"EQ": 40}})"},
        {"SUCCESS LE STATUS", R"({"AHSTATUS": {"GE": 0}})"},
        {"STATUS NE FORBIDDEN", R"({"AHSTATUS": {"NE": 1}})"},
        {"ACTION EQ NOTE", R"({"AHOPERATION": {"EQ": 0}})"},
        {"ACTION EQ ACCESSGROUPMODIFIED", R"({"AHOPERATION": {"EQ": 122}})"},
        // Longest symbol wins: UNSAFE is not SAFE with a stray prefix, REMOTEDISCONNECT not REMOTECONNECT.
        {"ACTION EQ REMOTEDISCONNECT", R"({"AHOPERATION": {"EQ": 63}})"},
        {"USER EQ \"ADMIN\"", R"({"AHUSER": {"EQ": "ADMIN"}})"},
        {"TIMESTAMP GT 2024-03-05T10:20:30Z", R"({"AHTIMESTAMP": {"GT": "2024-03-05T10:20:30Z"}})"},
        {"TIMESTAMP LT 2024-03-05T10:20:30+01:00", R"({"AHTIMESTAMP": {"LT": "2024-03-05T09:20:30Z"}})"},
        {"TIMESTAMP GE 2024-03-05T10:20:30 01:00", R"({"AHTIMESTAMP": {"GE": "2024-03-05T09:20:30Z"}})"},
        {"TIMESTAMP GE 2024-03-05T10:20:30-05:30 AND STATUS EQ SUCCESS",
         R"({"AND": [{"AHTIMESTAMP": {"GE": "2024-03-05T15:50:30Z"}},{"AHSTATUS": {"EQ": 0}}]})"},
        {"2024-03-05T10:20:30Z LT TIMESTAMP", R"({"AHTIMESTAMP": {"GT": "2024-03-05T10:20:30Z"}})"},
        // No keyword comparison matches, so the plain form keeps the keyword as the field.
        {"STATUS EQ 1", R"({"STATUS": {"EQ": 1}})"},
        {"AHOPERATION GE 100", R"({"AHOPERATION": {"GE": 100}})"},
        {"(STATUS EQ FAILURE)", R"({"AHSTATUS": {"EQ": 2}})"},
        {"  ((  STATUS EQ FAILURE ) )  ", R"({"AHSTATUS": {"EQ": 2}})"},
        {"STATUS EQ SUCCESS AND ACTION EQ LOGIN OR USER EQ \"ADMIN\"",
         R"({"OR": [{"AND": [{"AHSTATUS": {"EQ": 0}},{"AHOPERATION": {"EQ": 40}}]},{"AHUSER": {"EQ": "ADMIN"}}]})"},
        {"USER EQ \"A\" OR STATUS EQ SUCCESS AND ACTION EQ LOGIN",
         R"({"OR": [{"AHUSER": {"EQ": "A"}},{"AND": [{"AHSTATUS": {"EQ": 0}},{"AHOPERATION": {"EQ": 40}}]}]})"},
        {"(USER EQ \"A\" OR STATUS EQ SUCCESS) AND ACTION EQ LOGIN",
         R"({"AND": [{"OR": [{"AHUSER": {"EQ": "A"}},{"AHSTATUS": {"EQ": 0}}]},{"AHOPERATION": {"EQ": 40}}]})"},
        {"ACTION EQ LOGIN OR ACTION EQ LOGOUT OR ACTION EQ KILL",
         R"({"OR": [{"AHOPERATION": {"EQ": 40}},{"AHOPERATION": {"EQ": 41}},{"AHOPERATION": {"EQ": 50}}]})"},
        {"USER LIKE \"A\\B\"", R"({"AHUSER": {"LIKE": "A\\B"}})"},
        {"ACTION eq LOGIN", R"({"AHOPERATION": {"EQ": 40}})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Catching here turns an unexpected refusal into a failure that shows the parser's detail,
        // and the loop still goes on to the remaining texts.
        try
        {
            EXPECT_EQ(json(*parseAuditFilter(c.text)), c.expected);
        }
        catch (const FilterSyntaxError& e)
        {
            ADD_FAILURE() << e.detail();
        }
    }
}

TEST(FilterParsersTest, ValuesAreTypedAndTriedInOrder)
{
    const std::array<std::string_view, 1> fields{"F"};
    // Parses "F EQ <text>" and returns the typed value of the resulting comparison. If the tree is
    // not a single comparison it records a failure and returns a default value, so a null pointer
    // is not followed.
    auto value = [&](const std::string& text) {
        auto tree = parseGenericFilter("F EQ " + text, fields);
        auto* basic = dynamic_cast<BasicFilter*>(tree.get());
        EXPECT_NE(basic, nullptr);
        return basic ? basic->value() : FilterValue{};
    };
    EXPECT_EQ(value("TRUE"), FilterValue(true));
    EXPECT_EQ(value("false"), FilterValue(false));
    // A sign and leading zeros belong to the number, so "+0042" below is the integer 42.
    EXPECT_EQ(value("-5"), FilterValue(std::int64_t{-5}));
    EXPECT_EQ(value("+0042"), FilterValue(std::int64_t{42}));
    EXPECT_EQ(value("9223372036854775807"), FilterValue(std::int64_t{9223372036854775807}));
    EXPECT_EQ(value("\"x y\""), FilterValue(std::string("x y")));
    // A date-time is a date-time, not the integer 2024 followed by text.
    EXPECT_EQ(value("2024-03-05T10:20:30Z"), FilterValue(utils::TimePoint(utils::Ticks(17096340300000000))));
    // One more than the largest 64-bit signed integer is refused, not wrapped or cut down.
    EXPECT_THROW(parseGenericFilter("F EQ 9223372036854775808", fields), FilterSyntaxError);
}

TEST(FilterParsersTest, DetectionFilters)
{
    // Written in lower case while the filter texts use upper case; comparing parsed UUIDs makes
    // that difference vanish.
    const auto known = boost::uuids::string_generator()("0ca0614c-f6d2-4948-b79c-597f9d8e4549");
    int lookups = 0;
    // Stands in for the database. An unknown UUID gives 0, which the parser passes on as
    // COMPUTERID 0, so such a filter is still valid.
    const ComputerIdLookup lookup = [&](const boost::uuids::uuid& uuid) -> std::int64_t {
        ++lookups;
        return uuid == known ? 77 : 0;
    };
    // Detection keywords take the place of their words: THREAT becomes 3, DETECTIONTYPE becomes
    // the column USERTYPE with the word kept as text, and a computer's UUID becomes the id that
    // the lookup returns. With the value on the left, "THREAT GT SEVERITY" turns into SEVERITY LT
    // 3.
    const Case cases[] = {
        {"SEVERITY EQ THREAT", R"({"SEVERITY": {"EQ": 3}})"},
        {"THREAT GT SEVERITY", R"({"SEVERITY": {"LT": 3}})"},
        {"SEVERITY EQ 3", R"({"SEVERITY": {"EQ": 3}})"},
        {"SEVERITY GE INFO", R"({"SEVERITY": {"GE": 1}})"},
        {"DETECTIONTYPE EQ RULE", R"({"USERTYPE": {"EQ": "RULE"}})"},
        {"COMPUTERUUID EQ 0CA0614C-F6D2-4948-B79C-597F9D8E4549", R"({"COMPUTERID": {"EQ": 77}})"},
        {"COMPUTERUUID EQ 00000000-0000-0000-0000-000000000001", R"({"COMPUTERID": {"EQ": 0}})"},
        {"SEVERITY EQ WARNING AND DETECTIONTYPE NE HIPS",
         R"({"AND": [{"SEVERITY": {"EQ": 2}},{"USERTYPE": {"NE": "HIPS"}}]})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json(*parseDetectionsFilter(c.text, lookup)), c.expected);
    }
    EXPECT_GT(lookups, 0);
    // THREATS starts with a known word but is not one, so matching just its first six letters
    // would be wrong.
    EXPECT_THROW(parseDetectionsFilter("SEVERITY EQ THREATS", lookup), FilterSyntaxError);
    // STATUS belongs to the audit and incident kinds; here it is neither a keyword nor a plain
    // field.
    EXPECT_THROW(parseDetectionsFilter("STATUS EQ 1", lookup), FilterSyntaxError);
}

// A list that shows more columns names its own plain fields; the keywords keep their meaning.
TEST(FilterParsersTest, DetectionFiltersOverTheCallersFields)
{
    const ComputerIdLookup lookup = [](const boost::uuids::uuid&) -> std::int64_t { return 5; };
    const std::array<std::string_view, 2> fields{"ISGLOBAL", "ISSILENT"};
    EXPECT_EQ(json(*parseDetectionsFilter("ISGLOBAL EQ 1 AND SEVERITY EQ THREAT AND "
                                          "COMPUTERUUID EQ 0CA0614C-F6D2-4948-B79C-597F9D8E4549",
                                          lookup, fields)),
              R"({"AND": [{"ISGLOBAL": {"EQ": 1}},{"SEVERITY": {"EQ": 3}},{"COMPUTERID": {"EQ": 5}}]})");
    // The same field that passed above is refused once the caller leaves it out of the list.
    EXPECT_THROW(parseDetectionsFilter("ISGLOBAL EQ 1", lookup), FilterSyntaxError);
    EXPECT_THROW(parseDetectionsFilter("PASSWORD EQ 1", lookup, fields), FilterSyntaxError);
}

TEST(FilterParsersTest, ComputerLookupErrorsReachTheCaller)
{
    const ComputerIdLookup failing = [](const boost::uuids::uuid&) -> std::int64_t {
        throw std::runtime_error("database gone");
    };
    // The lookup's own exception type must come through, so that a failed database is not mistaken
    // for a mistake in the filter text.
    EXPECT_THROW(parseDetectionsFilter("COMPUTERUUID EQ 0CA0614C-F6D2-4948-B79C-597F9D8E4549", failing),
                 std::runtime_error);
}

TEST(FilterParsersTest, IncidentFilters)
{
    // Keywords may contain hyphens and have to be read whole: STATUS-REASON must not stop at
    // STATUS, nor IN-PROGRESS at IN. SEVERITY with a word maps to INCIDENTSEVERITY, but with the
    // number 2 it falls through to the plain form and keeps its own name.
    const Case cases[] = {
        {"STATUS EQ CLOSED", R"({"INCIDENTSTATUS": {"EQ": 4}})"},
        {"STATUS EQ IN-PROGRESS", R"({"INCIDENTSTATUS": {"EQ": 1}})"},
        {"STATUS NE WAITING-FOR-INPUT", R"({"INCIDENTSTATUS": {"NE": 7}})"},
        {"STATUS-REASON EQ TRUE-POSITIVE", R"({"INCIDENTSTATUSREASON": {"EQ": 3}})"},
        {"FALSE-POSITIVE EQ STATUS-REASON", R"({"INCIDENTSTATUSREASON": {"EQ": 2}})"},
        {"SEVERITY EQ HIGH", R"({"INCIDENTSEVERITY": {"EQ": 2}})"},
        {"LOW LT SEVERITY", R"({"INCIDENTSEVERITY": {"GT": 0}})"},
        {"SEVERITY EQ 2", R"({"SEVERITY": {"EQ": 2}})"},
        {"(STATUS EQ OPEN OR STATUS EQ IN-PROGRESS) AND SEVERITY GE MEDIUM",
         R"({"AND": [{"OR": [{"INCIDENTSTATUS": {"EQ": 0}},{"INCIDENTSTATUS": {"EQ": 1}}]},{"INCIDENTSEVERITY": {"GE": 1}}]})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json(*parseIncidentsFilter(c.text)), c.expected);
    }
}

TEST(FilterParsersTest, GenericFiltersTakeOnlyTheGivenFields)
{
    const std::array<std::string_view, 3> fields{"A", "B", "C"};
    EXPECT_EQ(json(*parseGenericFilter("(A EQ 1 OR B EQ 2) AND C EQ TRUE", fields)),
              R"({"AND": [{"OR": [{"A": {"EQ": 1}},{"B": {"EQ": 2}}]},{"C": {"EQ": true}}]})");
    // Mirroring changes the order operators, so 5 LT A becomes A GT 5, whereas NOTLIKE below has
    // no mirrored partner and stays as it is.
    EXPECT_EQ(json(*parseGenericFilter("5 LT A", fields)), R"({"A": {"GT": 5}})");
    EXPECT_EQ(json(*parseGenericFilter("5 NOTLIKE A", fields)), R"({"A": {"NOTLIKE": 5}})");
    try
    {
        parseGenericFilter("D EQ 1", fields);
        FAIL() << "accepted an unknown field";
    }
    catch (const FilterSyntaxError& e)
    {
        // The message is the same for every refusal tested here; what was wrong is found in the
        // detail and, for a field, in unknownField.
        EXPECT_STREQ(e.what(), "Filter is invalid");
        EXPECT_EQ(e.detail(), "unknown field 'D'");
        EXPECT_EQ(e.unknownField(), "D");
    }
    // A list may name its own columns beside the incident keywords.
    const std::array<std::string_view, 2> incidentColumns{"ID", "STATUS"};
    // STATUS is listed as a column too, yet with a status word after it the keyword reading wins
    // and gives INCIDENTSTATUS.
    EXPECT_EQ(json(*parseIncidentsFilter("ID EQ 4 AND STATUS EQ CLOSED", incidentColumns)),
              R"({"AND": [{"ID": {"EQ": 4}},{"INCIDENTSTATUS": {"EQ": 4}}]})");
    EXPECT_THROW(parseIncidentsFilter("ID EQ 4"), FilterSyntaxError);
}

TEST(FilterParsersTest, RefusedTexts)
{
    const std::array<std::string_view, 2> fields{"NAME", "A"};
    struct Refusal
    {
        std::string text;
        std::string detail;  // empty: any detail
    };
    // Covers unknown words, unbalanced parentheses, blank texts, malformed dates and fields
    // outside the audit kind. Comparison operators may be written in lower case, as "eq" shows in
    // the audit test, but the joining words "and" and "or" may not.
    const Refusal refusals[] = {
        {"ACTION EQ NOSUCHACTION", ""},
        {"USER EQ \"A\" AND", ""},
        {"(STATUS EQ FAILURE", ""},
        {"STATUS EQ FAILURE)", ""},
        {"", ""},
        {"   \t\n", ""},
        {"STATUS EQ SUCCESS and ACTION EQ LOGIN", ""},
        {"STATUS EQ SUCCESS or ACTION EQ LOGIN", ""},
        {"TIMESTAMP GT 2024-3-05T10:20:30Z", ""},
        {"TIMESTAMP GT 2024-03-05T10:20:30.5Z", ""},
        {"TIMESTAMP GT 2024-13-05T10:20:30Z", ""},
        {"TIMESTAMP GT 2024-02-30T10:20:30", ""},
        // Operators are taken only from the known set, whatever position they stand in.
        {"ACTION =1;DROP LOGIN", "unsupported operator '=1;DROP'"},
        {"STATUS BETWEEN SUCCESS", "unsupported operator 'BETWEEN'"},
        {"AHUSER OR\"X\"", ""},
        // Plain comparisons only over the kind's own fields and columns.
        {"NAME EQ \"X\"", "unknown field 'NAME'"},
        {"AHSTATUS;DELETE EQ 1", "unknown field 'AHSTATUS;DELETE'"},
        {"1 EQ SOMETHING", "unknown field 'SOMETHING'"},
    };
    for (const auto& r : refusals)
    {
        SCOPED_TRACE(r.text);
        try
        {
            parseAuditFilter(r.text);
            // Adds a failure without leaving the loop, so the remaining texts are still tried.
            ADD_FAILURE() << "accepted";
        }
        catch (const FilterSyntaxError& e)
        {
            EXPECT_STREQ(e.what(), "Filter is invalid");
            if (!r.detail.empty())
            {
                EXPECT_EQ(e.detail(), r.detail);
            }
            // Only a refused field is named as one.
            EXPECT_EQ(!e.unknownField().empty(), e.detail().starts_with("unknown field")) << e.detail();
        }
    }
    // A bare word is no value for a plain field; it needs the quotes that the next line gives it.
    EXPECT_THROW(parseGenericFilter("NAME EQ ABC", fields), FilterSyntaxError);
    EXPECT_EQ(json(*parseGenericFilter("NAME EQ \"ABC\"", fields)), R"({"NAME": {"EQ": "ABC"}})");
}

TEST(FilterParsersTest, DeepNestingIsRefusedNotOverflowed)
{
    const std::array<std::string_view, 1> fields{"A"};
    // Wraps one comparison in the given number of parentheses: a depth of 2 gives "((A EQ 1))".
    auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '(') + "A EQ 1" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    // The limit itself is still accepted and one level more is refused, which pins the boundary.
    // The text with 100000 levels shows that the refusal comes before deep recursion can use up
    // the stack.
    EXPECT_EQ(json(*parseGenericFilter(nested(maxFilterNesting), fields)), R"({"A": {"EQ": 1}})");
    EXPECT_THROW(parseGenericFilter(nested(maxFilterNesting + 1), fields), FilterSyntaxError);
    EXPECT_THROW(parseGenericFilter(nested(100000), fields), FilterSyntaxError);
    // Parentheses inside a quoted string are text, not nesting.
    EXPECT_EQ(json(*parseGenericFilter("A EQ \"" + std::string(100, '(') + "\"", fields)),
              "{\"A\": {\"EQ\": \"" + std::string(100, '(') + "\"}}");
}

TEST(FilterParsersTest, StringValuesAreWrittenAsJsonStrings)
{
    // Every control byte comes out escaped, with the short forms where JSON has one; bytes from 0x80 up
    // (UTF-8) are kept as they are.
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"quote \" and \\", R"("quote \" and \\")"},
        {std::string("\b\t\n\f\r", 5), R"("\b\t\n\f\r")"},
        {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
        {"caf\xC3\xA9 / \x7f", "\"caf\xC3\xA9 / \x7f\""},
    };
    // The text member serves as the raw value here. The rows with control bytes pass a length to
    // std::string, without which the zero byte would end the text early.
    for (const auto& [value, expected] : cases)
    {
        const BasicFilter filter("C\"OL", "EQ", FilterValue(value));
        EXPECT_EQ(filter.valueText(), expected) << value;
        // The column is escaped in the same way as the value: C"OL is written as C\"OL.
        EXPECT_EQ(json(filter), "{\"C\\\"OL\": {\"EQ\": " + expected + "}}");
    }
}

TEST(FilterParsersTest, TreeCarriesTypedNodes)
{
    // Looks at the nodes themselves, since the JSON form alone would not show which C++ types and
    // value types the tree holds.
    auto tree = parseAuditFilter("STATUS EQ SUCCESS OR USER EQ \"BOB\"");
    auto* root = dynamic_cast<ComplexFilter*>(tree.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->keyword(), "OR");
    ASSERT_EQ(root->children().size(), 2u);
    // The children keep the order of the text, so the STATUS comparison comes first.
    auto* first = dynamic_cast<BasicFilter*>(root->children()[0].get());
    auto* second = dynamic_cast<BasicFilter*>(root->children()[1].get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->column(), "AHSTATUS");
    EXPECT_EQ(first->op(), "EQ");
    EXPECT_EQ(first->value(), FilterValue(std::int64_t{0}));
    EXPECT_EQ(second->column(), "AHUSER");
    EXPECT_EQ(second->value(), FilterValue(std::string("BOB")));
}

TEST(FilterParsersTest, ParsesOnManyThreadsAtOnceAgree)
{
    const std::string text = "(STATUS EQ SUCCESS OR STATUS EQ FAILURE) AND TIMESTAMP GE 2024-03-05T10:20:30Z";
    // The expected form is parsed once on this thread before the others start, then shared
    // read-only with them.
    const std::string expected = json(*parseAuditFilter(text));
    // One counter per thread, so the increments need no lock. The vector keeps its size while the
    // threads run, which keeps their references valid.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (auto& count : mismatches)
        threads.emplace_back([&text, &expected, &count] {
            for (int i = 0; i < 200; ++i)
                if (json(*parseAuditFilter(text)) != expected)
                    ++count;
        });
    // The counters may be read after the joins, when no thread writes to them any more.
    for (auto& thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(count, 0);
}

}  // namespace
