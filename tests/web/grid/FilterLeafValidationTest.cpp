/*
 * Checks how one filter leaf, a column id with an operator and an operand, is validated and
 * rewritten before SQL is made of it. Most tests go through leaf(), which parses the operand and
 * calls createFilterDefinition, or through refusal(), which turns the exception into text that a
 * table can compare. The last test hands whole leaf objects to makeFilterDefinition, where the
 * shape is checked too. The two user managers are built once for the suite and shared, while each
 * test gets its own columns. A fixed current time makes the boundaries computed from relative
 * dates exact.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "GridFilterTestSupport.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonError.h"
#include "common/json/JsonValue.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"
#include "support/FakeConsoleUsersData.h"
#include "support/RecordingReporter.h"
#include "web/access/VirtualUsersManager.h"
#include "web/grid/FilterLeafValidation.h"
#include "web/grid/JsonGeneratorError.h"

namespace
{

using gridfilter_test::gridfilterJson;
using json_generator::FilterDefinition;

// sys_days puts the calendar day at midnight UTC, so timeOfDay is a UTC time and no local time
// zone enters the expected values.
utils::TimePoint gridfilterTime(std::chrono::year_month_day day, std::chrono::milliseconds timeOfDay)
{
    return std::chrono::time_point_cast<utils::Ticks>(std::chrono::sys_days(day) + timeOfDay);
}

// 2024-03-15 10:20:30.5 UTC.
const utils::TimePoint kGridfilterNow =
    gridfilterTime(std::chrono::year(2024) / 3 / 15, std::chrono::hours(10) + std::chrono::minutes(20) +
                                                         std::chrono::seconds(30) + std::chrono::milliseconds(500));

// The first two ids are given to the manager as console users. The third is not given to it: the
// manager has to arrive at that id itself for the two users who share a name.
const std::string kGridfilterSystemUser1 = "00000000-0000-0000-7002-000000000010";
const std::string kGridfilterSystemUser2 = "00000000-0000-0000-7002-000000000011";
const std::string kGridfilterVirtualUser = "d110642b-0f19-4167-8b96-e5fd291e6fb2";

class GridFilterLeafTest : public ::testing::Test
{
protected:
    // Both fakes are locals and die when this function returns, so the tests depend on the
    // managers having read their users by then.
    static void SetUpTestSuite()
    {
        // Two system users of one name, as the console users' area lists them: they make one virtual user.
        vqtest::FakeConsoleUsersData users;
        users.script.answer("getWebConsoleUsers",
                            std::vector<da::WebConsoleUserEx>{{utils::parseUuid(kGridfilterSystemUser1), "SYSTEM", 2},
                                                              {utils::parseUuid(kGridfilterSystemUser2), "SYSTEM", 2}});
        virtualUsers = std::make_unique<web::VirtualUsersManager>(users, log);
        // No answer is scripted here, so the second manager has no members and the same UUID can
        // be tested without expansion.
        vqtest::FakeConsoleUsersData nobody;
        noVirtualUser = std::make_unique<web::VirtualUsersManager>(nobody, log);
    }
    static void TearDownTestSuite()
    {
        // The managers end here, while the log they were constructed with still exists, instead of
        // at static destruction.
        noVirtualUser.reset();
        virtualUsers.reset();
    }

    // The default for users is evaluated at each call, so it picks up the manager that
    // SetUpTestSuite created. An explicit nullptr is a case of its own: validation without a
    // manager.
    FilterDefinition leaf(const std::string& frontendId, const std::string& op, const std::string& operandJson,
                          utils::TimePoint now = kGridfilterNow,
                          const web::VirtualUsersManager* users = virtualUsers.get())
    {
        // The operand is parsed inside an array, as the parser wants an array or object at the root.
        const utils::JsonValuePtr operand = gridfilterJson("[" + operandJson + "]")->asArray().elements().at(0);
        return json_generator::createFilterDefinition(columns, frontendId, op, operand, users, now);
    }

    // The message of the utils::JsonError the leaf raises, or "(accepted)".
    std::string refusal(const std::string& frontendId, const std::string& op, const std::string& operandJson,
                        const web::VirtualUsersManager* users = virtualUsers.get())
    {
        try
        {
            leaf(frontendId, op, operandJson, kGridfilterNow, users);
        }
        catch (const json_generator::JsonGeneratorError& error)
        {
            // The prefix marks the error class. A table entry without it therefore also asserts
            // that a plain utils::JsonError was raised.
            return std::string("JsonParserError: ") + error.what();
        }
        catch (const utils::JsonError& error)
        {
            return error.what();
        }
        return "(accepted)";
    }

    // Static because the static SetUpTestSuite passes it to the managers, which outlive a single
    // test.
    static inline vqtest::RecordingReporter log{Debug};
    static std::unique_ptr<web::VirtualUsersManager> virtualUsers;
    static std::unique_ptr<web::VirtualUsersManager> noVirtualUser;
    // GoogleTest creates a new fixture object for each test, so these columns start fresh every
    // time.
    json_generator::ColumnsManager columns = gridfilter_test::gridfilterColumns();
};

std::unique_ptr<web::VirtualUsersManager> GridFilterLeafTest::virtualUsers;
std::unique_ptr<web::VirtualUsersManager> GridFilterLeafTest::noVirtualUser;

// Numbers count by their type as well as their value: the integer 1 passes, but 1.0 is refused,
// and so is the text "true". Null is refused here, although a date column accepts it.
TEST_F(GridFilterLeafTest, BooleanColumnsTakeTrueFalseZeroAndOne)
{
    struct Case
    {
        const char* operand;
        std::string expected;
    };
    const std::string refused = "Invalid filter type. 'flag' must be boolean";
    const Case cases[] = {
        {"true", "(accepted)"}, {"false", "(accepted)"}, {"0", "(accepted)"}, {"1", "(accepted)"}, {"2", refused},
        {"-1", refused},        {"\"true\"", refused},   {"null", refused},   {"1.0", refused},    {"[1]", refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal("flag", "EQ", c.operand), c.expected) << c.operand;
}

// An age turns into a point in time, so the comparison turns round: at most 7 days old means
// created at or after the boundary. LE becomes GE with a start of day. GE, GT and EQ become LE,
// for day-based units with the last second of the boundary day.
TEST_F(GridFilterLeafTest, RelativeDatesBecomeAbsoluteUtcBoundariesWithTheOperatorFlipped)
{
    struct Case
    {
        const char* op;
        const char* operand;
        const char* expectedOperator;
        const char* expectedValue;
    };
    // The number after the unit is the client's offset in minutes east of UTC. Seven days counting
    // today, 15 March, begin on 15 - 6 = 9 March, and two weeks begin on 15 - 13 = 2 March. Months
    // and years step back on the calendar without counting today, so "1m 0" gives 15 February. For
    // "1d -330" the client's midnight is 05:30 UTC.
    const Case cases[] = {
        // Days and weeks count today; LE asks for the recent rows, so the boundary is a start of day.
        {"le", "7d 0", "GE", "2024-03-09 00:00:00"},
        {"EQ", "7d 0", "LE", "2024-03-09 23:59:59"},
        {"GE", "1w 0", "LE", "2024-03-09 23:59:59"},
        {"LE", "2w 0", "GE", "2024-03-02 00:00:00"},
        // The client's midnight, one hour east of UTC, is 23:00 UTC of the day before.
        {"LE", "1d 60", "GE", "2024-03-14 23:00:00"},
        {"LE", "1d -330", "GE", "2024-03-15 05:30:00"},
        // Hours count from now, cut to whole seconds, whatever the client's offset.
        {"GT", "2h -120", "LE", "2024-03-15 08:20:30"},
        {"LE", "9h 0", "GE", "2024-03-15 01:20:30"},
        {"LE", "1m 0", "GE", "2024-02-15 00:00:00"},
        {"GE", "3m 0", "LE", "2023-12-15 23:59:59"},
        {"LE", "1y -300", "GE", "2023-03-15 05:00:00"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.op) + " " + c.operand);
        const FilterDefinition definition = leaf("created", c.op, std::string("\"") + c.operand + "\"");
        EXPECT_EQ(definition.frontendId, "created");
        EXPECT_EQ(definition.filterOperator, c.expectedOperator);
        // Fatal, because the next line dereferences value.
        ASSERT_TRUE(definition.value && definition.value->isString());
        EXPECT_EQ(definition.value->text(), c.expectedValue);
    }
}

// A day missing from the target month falls back to that month's last day: 31 March less one month
// would be 31 February, so it becomes 29 February in 2024. Likewise 29 February less one year
// becomes 28 February 2023.
TEST_F(GridFilterLeafTest, MonthsFollowTheCalendarAtTheEndOfAMonth)
{
    struct Case
    {
        std::chrono::year_month_day today;
        const char* operand;
        const char* expected;
    };
    using std::chrono::year;
    const Case cases[] = {
        {year(2024) / 3 / 31, "1m 0", "2024-02-29 00:00:00"},
        {year(2024) / 2 / 29, "1y 0", "2023-02-28 00:00:00"},
        {year(2024) / 1 / 15, "2m 0", "2023-11-15 00:00:00"},
        // Going back over the turn of a year in days.
        {year(2024) / 1 / 1, "2d 0", "2023-12-31 00:00:00"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.operand);
        // With noon as the current time and an offset of 0, the client's day and the UTC day are
        // the same.
        const FilterDefinition definition = leaf("created", "LE", std::string("\"") + c.operand + "\"",
                                                 gridfilterTime(c.today, std::chrono::hours(12)));
        EXPECT_EQ(definition.value->text(), c.expected);
    }
}

TEST_F(GridFilterLeafTest, AbsoluteTimesPassUnchangedAndOtherTextsAreRefused)
{
    struct Case
    {
        const char* operand;
        std::string expected;
    };
    // Begins with the closing quote, since the refused text stands in front of it in the message.
    const std::string badFormat = "' must be in 'YYYY-MM-DD hh:mm:ss' format or relative format";
    const Case cases[] = {
        {"\"2024-03-01\"", "(accepted)"},
        {"\"2024-03-01T10:00Z\"", "(accepted)"},
        {"\"2024-03-01 10:00:05\"", "(accepted)"},
        {"\"2024-03-01T10:00:05+02:00\"", "(accepted)"},
        {"null", "(accepted)"},
        // A count of two digits is no relative date, and no absolute time either.
        {"\"12d 0\"", "Invalid filter type. '12d 0" + badFormat},
        {"\"1x 0\"", "Invalid filter type. '1x 0" + badFormat},
        {"\"2024-3-1\"", "Invalid filter type. '2024-3-1" + badFormat},
        {"\"2024-03-01'; DROP TABLE x\"", "Invalid filter type. '2024-03-01'; DROP TABLE x" + badFormat},
        {"5", "Invalid filter type. '5' must be string"},
        {"[\"2024-03-01\"]", "Invalid filter type. '[\"2024-03-01\"]' must be string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal("created", "GE", c.operand), c.expected) << c.operand;

    // The text has 100010 characters. Trailing blanks after a valid date are refused, and the
    // message must still carry the text in full, so neither the check nor the message may depend
    // on a short operand.
    const std::string longText = "2024-03-01" + std::string(100000, ' ');
    EXPECT_EQ(refusal("created", "GE", "\"" + longText + "\""), "Invalid filter type. '" + longText + badFormat);

    // An absolute time keeps the direction of its operator: "ge" becomes GE, not LE as with a
    // relative date. The column is found whatever the case of its id, but the definition keeps the
    // caller's spelling.
    const FilterDefinition unchanged = leaf("CREATED", "ge", "\"2024-03-01\"");
    EXPECT_EQ(unchanged.frontendId, "CREATED");
    EXPECT_EQ(unchanged.filterOperator, "GE");
    EXPECT_EQ(unchanged.value->text(), "2024-03-01");
}

// A virtual user is no stored id, so equality with it has to become membership: EQ turns into IN
// and NE into NOTIN over the member ids. Other operators have no such rewriting and are refused.
TEST_F(GridFilterLeafTest, TheVirtualUserStandsForItsMembers)
{
    ASSERT_EQ(virtualUsers->members().size(), 2u);
    for (const auto& [op, rewritten] : {std::pair{"eq", "IN"}, std::pair{"NE", "NOTIN"}})
    {
        const FilterDefinition definition = leaf("owner", op, "\"" + kGridfilterVirtualUser + "\"");
        EXPECT_EQ(definition.filterOperator, rewritten);
        ASSERT_TRUE(definition.value && definition.value->isArray());
        // A set, so the test does not depend on the order in which the members are listed.
        std::set<std::string> members;
        for (const auto& element : definition.value->asArray().elements())
            members.insert(element->asString());
        EXPECT_EQ(members, (std::set<std::string>{kGridfilterSystemUser1, kGridfilterSystemUser2}));
    }

    EXPECT_EQ(refusal("owner", "LIKE", "\"" + kGridfilterVirtualUser + "\""),
              "Invalid filter operator. 'owner' accepts operators EQ or NE");
    // Upper-case text of the virtual user's UUID is the same user.
    EXPECT_EQ(leaf("owner", "EQ", "\"D110642B-0F19-4167-8B96-E5FD291E6FB2\"").filterOperator, "IN");

    // Without members the virtual user's UUID is compared like any other.
    const FilterDefinition alone =
        leaf("owner", "LIKE", "\"" + kGridfilterVirtualUser + "\"", kGridfilterNow, noVirtualUser.get());
    EXPECT_EQ(alone.filterOperator, "LIKE");
    EXPECT_EQ(alone.value->text(), kGridfilterVirtualUser);
    // A null manager has the same effect as one without members: the operator and the operand stay
    // as given.
    EXPECT_EQ(leaf("owner", "LIKE", "\"" + kGridfilterVirtualUser + "\"", kGridfilterNow, nullptr).filterOperator,
              "LIKE");

    // A member's own id is not widened to the virtual user, so operators such as GT remain allowed
    // for it.
    const FilterDefinition member = leaf("owner", "GT", "\"" + kGridfilterSystemUser1 + "\"");
    EXPECT_EQ(member.filterOperator, "GT");
    EXPECT_EQ(member.value->text(), kGridfilterSystemUser1);
    EXPECT_EQ(refusal("owner", "EQ", "\"00000000-0000-0000-0000-000000000000\""), "(accepted)");

    // The operand has to be a string that reads as a UUID. An array is refused even if its one
    // element is a valid id.
    const std::string notUser = "Invalid filter type. 'owner' must be user uuid";
    for (const char* operand : {"\"somebody\"", "null", "17",
                                "[\""
                                "00000000-0000-0000-7002-000000000010"
                                "\"]"})
        EXPECT_EQ(refusal("owner", "EQ", operand), notUser) << operand;
}

// Acceptance here does not mean that SQL can be written: a number for "uid" passes this stage, but
// the serializer refuses it later.
TEST_F(GridFilterLeafTest, OtherTypesTakeAnyOperandAndUnknownColumnsAreRefused)
{
    for (const char* id : {"name", "payload", "uid", "digest"})
        for (const char* operand : {"1", "-2", "1.5", "\"x\"", "null", "true", "[1, \"a\"]"})
            EXPECT_EQ(refusal(id, "EQ", operand), "(accepted)") << id << " " << operand;
    EXPECT_EQ(refusal("nosuch", "EQ", "1"), "Invalid filter type. 'nosuch' doesn't exist in this context");
    // The operator is only upper-cased here; the writer of the condition checks it.
    EXPECT_EQ(leaf("name", "notLike", "\"x\"").filterOperator, "NOTLIKE");
    EXPECT_EQ(leaf("name", "whatever", "\"x\"").filterOperator, "WHATEVER");
}

TEST_F(GridFilterLeafTest, TheShapeOfALeafIsCheckedWithTheLineOfTheOffendingValue)
{
    struct Case
    {
        const char* leafJson;
        const char* message;
        std::uint64_t line;
    };
    const Case cases[] = {
        {"{\n\"name\": {\"EQ\": 1},\n\"id\": {\"EQ\": 2}\n}",
         "For filter definition object the only single json key may be defined!", 1},
        {"{\"name\":\n\"abc\"}", "Filter state is not an object!", 2},
        {"{\"name\":\n{}}", "For filter state object the only single json key may be defined!", 2},
        {"{\"name\":\n{\"EQ\": 1, \"NE\": 2}}", "For filter state object the only single json key may be defined!", 2},
        {"{}", "For filter definition object the only single json key may be defined!", 1},
        {"[1]", "Filter definition is not an object!", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.leafJson);
        try
        {
            json_generator::makeFilterDefinition(gridfilterJson(c.leafJson), columns, virtualUsers.get(),
                                                 kGridfilterNow);
            // Reached only if nothing was thrown; without it an accepted leaf would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        }
        catch (const utils::JsonParserError& error)
        {
            EXPECT_STREQ(error.what(), c.message);
            EXPECT_EQ(error.line(), c.line);
        }
    }
    // A well-formed leaf gets the same treatment as in leaf(): the id keeps its spelling, the
    // operator is upper-cased and the integer stays an integer.
    const FilterDefinition definition = json_generator::makeFilterDefinition(
        gridfilterJson("{\"Amount\": {\"ge\": 3}}"), columns, virtualUsers.get(), kGridfilterNow);
    EXPECT_EQ(definition.frontendId, "Amount");
    EXPECT_EQ(definition.filterOperator, "GE");
    EXPECT_EQ(definition.value->intValue(), 3);
}

}  // namespace
