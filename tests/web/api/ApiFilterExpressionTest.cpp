#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/filters/BasicFilter.h"
#include "common/filters/ComplexFilter.h"
#include "common/filters/FilterParsers.h"
#include "common/json/JsonParserError.h"
#include "db/mysql/DriverImpl.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "support/SqlRequests.h"
#include "tests/support/RealTime.h"
#include "web/api/ApiError.h"
#include "web/api/FilterExpression.h"

namespace api_filter_expression_test
{

using api_helper::ApiError;
using filter_parsers::BasicFilter;
using filter_parsers::ComplexFilter;

constexpr std::array<std::string_view, 4> kFields{"NAME", "SEVERITY", "CREATED", "ENABLED"};

std::string json(std::string_view text)
{
    return api_helper::filterToJson(text, kFields);
}

// The refusal's detail (what the log is told), or an empty text when the call throws nothing. The client is
// told the table's message alone.
std::string refusal(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const ApiError& e)
    {
        EXPECT_EQ(e.status(), 400);
        EXPECT_EQ(e.messageIndex(), 18u);
        EXPECT_STREQ(e.what(), "Filter is invalid");
        EXPECT_FALSE(e.detail().empty());
        return e.detail();
    }
    return {};
}

TEST(ApiFilterExpressionTest, TreeShapes)
{
    const auto single = api_helper::parseFilter("name eq \"abc\"", kFields);
    const auto* comparison = dynamic_cast<const BasicFilter*>(single.get());
    ASSERT_NE(comparison, nullptr);  // one comparison is no combination of one
    EXPECT_EQ(comparison->column(), "NAME");
    EXPECT_EQ(comparison->op(), "EQ");
    EXPECT_EQ(comparison->valueText(), "\"ABC\"");  // the whole text is upper-cased, values included

    const auto three = api_helper::parseFilter("severity eq 1 or severity eq 2 OR severity eq 3", kFields);
    const auto* any = dynamic_cast<const ComplexFilter*>(three.get());
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->keyword(), "OR");
    EXPECT_EQ(any->children().size(), 3u);

    const auto mixed = api_helper::parseFilter("severity eq 1 and enabled eq true or name ne \"x\"", kFields);
    const auto* top = dynamic_cast<const ComplexFilter*>(mixed.get());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->keyword(), "OR");
    ASSERT_EQ(top->children().size(), 2u);
    const auto* both = dynamic_cast<const ComplexFilter*>(top->children()[0].get());
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->keyword(), "AND");
    EXPECT_EQ(both->children().size(), 2u);
}

TEST(ApiFilterExpressionTest, FilterTreesOfTheGridRequest)
{
    struct Case
    {
        std::string filter;
        std::string json;
    };
    const std::vector<Case> cases{
        {"", ""},
        {"severity eq 3", R"({"SEVERITY": {"EQ": 3}})"},
        {"severity ne -3", R"({"SEVERITY": {"NE": -3}})"},
        {"severity gt 1   ", R"({"SEVERITY": {"GT": 1}})"},
        {"severity ge 1", R"({"SEVERITY": {"GE": 1}})"},
        {"severity lt 1", R"({"SEVERITY": {"LT": 1}})"},
        {"severity le 1", R"({"SEVERITY": {"LE": 1}})"},
        {"name like \"%srv%\"", R"({"NAME": {"LIKE": "%SRV%"}})"},
        {"name notlike \"%srv%\"", R"({"NAME": {"NOTLIKE": "%SRV%"}})"},
        {"enabled eq false", R"({"ENABLED": {"EQ": false}})"},
        // The value first: the operator is turned round.
        {"5 lt severity", R"({"SEVERITY": {"GT": 5}})"},
        {"5 ge severity", R"({"SEVERITY": {"LE": 5}})"},
        {"\"a\" eq name", R"({"NAME": {"EQ": "A"}})"},
        // "Z" and offsets are read as UTC and written in UTC.
        {"created gt 2024-01-02T03:04:05Z", R"({"CREATED": {"GT": "2024-01-02T03:04:05Z"}})"},
        {"created gt 2024-01-02T05:04:05+02:00", R"({"CREATED": {"GT": "2024-01-02T03:04:05Z"}})"},
        {"created lt 2024-01-01T23:30:00-04:30", R"({"CREATED": {"LT": "2024-01-02T04:00:00Z"}})"},
        // A quotation mark inside a value cannot be written, and a backslash is escaped in the JSON.
        {"name eq \"a\\b\"", R"({"NAME": {"EQ": "A\\B"}})"},
        {"(severity eq 1 or severity eq 2) and enabled eq true",
         R"({"AND": [{"OR": [{"SEVERITY": {"EQ": 1}},{"SEVERITY": {"EQ": 2}}]},{"ENABLED": {"EQ": true}}]})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json(c.filter), c.json) << c.filter;
}

TEST(ApiFilterExpressionTest, RefusedExpressions)
{
    struct Case
    {
        std::string filter;
        std::string detail;  // part of the refusal's detail
    };
    const std::vector<Case> cases{
        {"severity = 1", "unsupported operator '='"},
        {"severity in 1", "unsupported operator 'IN'"},
        {"severity eq 1 garbage", "cannot parse"},
        {"(severity eq 1", "cannot parse"},
        {"severity eq 1)", "cannot parse"},
        {"   ", "cannot parse"},
        {"severity eq", "cannot parse"},
        {"severity eq 1 and", "cannot parse"},
        {"severity eq 1; drop table x", "cannot parse"},
        {"name eq 'single quotes'", "cannot parse"},
        {"severity eq 99999999999999999999", "cannot parse"},
        {"created gt 2024-02-30T00:00:00Z", "cannot parse"},
        {std::string(40, '(') + "severity eq 1" + std::string(40, ')'), "nested too deeply"},
    };
    for (const auto& c : cases)
    {
        const std::string detail = refusal([&] { json(c.filter); });
        EXPECT_NE(detail.find(c.detail), std::string::npos) << c.filter << " -> " << detail;
    }
    // A well-formed comparison over a field the list does not have is refused as the grid refuses a column it
    // does not know: a malformed request, not an invalid filter.
    for (const std::string filter : {"bogus eq 1", "1 eq bogus", "severity eq 1 and bogus eq 1"})
    {
        try
        {
            json(filter);
            ADD_FAILURE() << filter << " was accepted";
        }
        catch (const ApiError& e)
        {
            ADD_FAILURE() << filter << " -> ApiError " << e.what();
        }
        catch (const utils::JsonParserError& e)
        {
            EXPECT_NE(std::string(e.what()).find("'BOGUS' doesn't exist"), std::string::npos) << e.what();
        }
    }
    // The grammar's own parsers are refused the same way.
    EXPECT_FALSE(
        refusal([] { api_helper::parseFilterWith("status eq nonsense", filter_parsers::parseAuditFilter); }).empty());
    EXPECT_TRUE(
        refusal([] { api_helper::parseFilterWith("status eq success", filter_parsers::parseAuditFilter); }).empty());
}

TEST(ApiFilterExpressionTest, RenderedConditionsCarryValuesOnlyAsParameters)
{
    const std::vector<api_helper::ColumnTranslator> translators{
        {"severity",
         [](const BasicFilter& f) {
             return api_helper::TranslatedColumn{"h.severity", {f.value()}};
         }},
        // One client value standing for two stored ones.
        {"name",
         [](const BasicFilter& f) {
             return api_helper::TranslatedColumn{"h.name", {f.value(), std::get<std::string>(f.value()) + "-OLD"}};
         }},
        {"enabled",
         [](const BasicFilter&) {
             return api_helper::TranslatedColumn{"h.enabled", {}};
         }},
    };
    const auto single = api_helper::filterToSql("severity ge 2", translators);
    EXPECT_EQ(single.text, "(h.severity >= ?)");
    EXPECT_EQ(single.parameters, (std::vector<filter_parsers::FilterValue>{std::int64_t{2}}));

    const auto twoValues = api_helper::filterToSql("name eq \"x\"", translators);
    EXPECT_EQ(twoValues.text, "((h.name = ?) or (h.name = ?))");

    const auto nested =
        api_helper::filterToSql("name notlike \"a%\" and (severity lt 1 or severity ne 5)", translators);
    // The two values of one comparison stay one operand of the AND.
    EXPECT_EQ(nested.text,
              "(((h.name NOT LIKE ?) or (h.name NOT LIKE ?)) AND ((h.severity < ?) OR (h.severity <> ?)))");
    EXPECT_EQ(nested.parameters.size(), 4u);

    EXPECT_TRUE(api_helper::filterToSql("", translators).text.empty());
    // A field without a translator is a column the list does not have.
    EXPECT_THROW(api_helper::filterToSql("created gt 2024-01-01T00:00:00Z", translators), utils::JsonParserError);
    // A translator with nothing to compare cannot leave a hole in the condition.
    EXPECT_FALSE(refusal([&] { api_helper::filterToSql("enabled eq true", translators); }).empty());

    // A tree that names a field the renderer does not know is refused, not written.
    const auto foreign = api_helper::parseFilter("created gt 2024-01-01T00:00:00Z", kFields);
    EXPECT_NE(refusal([&] { api_helper::renderFilterSql(*foreign, translators); }).find("unknown field"),
              std::string::npos);
}

class ApiFilterExpressionDbTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("apifilter");
        database->query("CREATE TABLE hosts (id INT PRIMARY KEY, name VARCHAR(64), severity INT, created DATETIME, "
                        "enabled BOOL)");
        database->query(
            "INSERT INTO hosts VALUES (1, 'ALPHA', 1, '2024-01-02 03:04:05', 1), "
            "(2, 'BETA', 2, '2024-01-02 03:04:06', 0), (3, 'X'' OR ''1''=''1', 3, '2024-06-01 00:00:00', 1), "
            "(4, 'GAMMA', 2, NULL, 1)");
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
    }
    static void TearDownTestSuite()
    {
        driver.reset();
        database.reset();
    }

    std::vector<std::int64_t> idsMatching(const std::string& filter)
    {
        const std::vector<api_helper::ColumnTranslator> translators{
            {"name",
             [](const BasicFilter& f) {
                 return api_helper::TranslatedColumn{"name", {f.value()}};
             }},
            // A name that also stands for GAMMA: two values for one comparison.
            {"alias",
             [](const BasicFilter& f) {
                 return api_helper::TranslatedColumn{"name", {f.value(), std::string("GAMMA")}};
             }},
            {"severity",
             [](const BasicFilter& f) {
                 return api_helper::TranslatedColumn{"severity", {f.value()}};
             }},
            {"created",
             [](const BasicFilter& f) {
                 return api_helper::TranslatedColumn{"created", {f.value()}};
             }},
            {"enabled",
             [](const BasicFilter& f) {
                 return api_helper::TranslatedColumn{"enabled", {f.value()}};
             }},
        };
        const auto condition = api_helper::filterToSql(filter, translators);
        auto connection = driver->createConnection(database->settings(), reporter, vqtest::realTime());
        auto statement =
            connection->prepareStatement(vqtest::misc("SELECT id FROM hosts WHERE " + condition.text + " ORDER BY id"));
        EXPECT_EQ(api_helper::bindSqlCondition(*statement, 0, condition), condition.parameters.size());
        auto rows = statement->executeQuery();
        std::vector<std::int64_t> ids;
        while (rows->next())
            ids.push_back(rows->getInt64(0));
        return ids;
    }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    static std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    vqtest::RecordingReporter reporter;
};

std::unique_ptr<vqtest::MariaDbDatabase> ApiFilterExpressionDbTest::database;
std::unique_ptr<dbc::my_sql::DriverImpl> ApiFilterExpressionDbTest::driver;

TEST_F(ApiFilterExpressionDbTest, ConditionsSelectTheRowsTheyName)
{
    struct Case
    {
        std::string filter;
        std::vector<std::int64_t> ids;
    };
    const std::vector<Case> cases{
        {"severity eq 2", {2, 4}},
        {"severity ne 2", {1, 3}},
        {"severity gt 1 and severity le 2", {2, 4}},
        {"2 lt severity", {3}},
        {"name eq \"beta\"", {2}},
        {"name like \"%a\"", {1, 2, 4}},
        {"name notlike \"%a\"", {3}},
        {"enabled eq false", {2}},
        {"enabled eq true and (severity eq 1 or severity eq 3)", {1, 3}},
        // Times compare in UTC whichever way the client wrote them.
        {"created gt 2024-01-02T03:04:05Z", {2, 3}},
        {"created gt 2024-01-02T05:04:05+02:00", {2, 3}},
        {"created le 2024-01-01T22:04:05-05:00", {1}},
        // Quotes and SQL in a value are only ever compared, never run.
        {"name eq \"x' or '1'='1\"", {3}},
        {"name eq \"' or 1=1 -- \"", {}},
        // Both values of one comparison stay on the left of the AND: ALPHA has severity 1.
        {"alias eq \"alpha\" and severity eq 2", {4}},
        {"alias eq \"alpha\"", {1, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsMatching(c.filter), c.ids) << c.filter;
}

}  // namespace api_filter_expression_test
