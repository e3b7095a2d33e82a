#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "db/mysql/DriverImpl.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "support/SqlRequests.h"
#include "web/grid/SessionData.h"
#include "web/grid/SessionDataProcessor.h"
#include "web/grid/TotalCountProcessor.h"

namespace query_sessions_test
{

using json_generator::SessionData;

// Result sets come from the real server, so NULLs, types and row order are as the engine sees them.
class QuerySessionProcessorsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("gridsessionproc");
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
    }
    static void TearDownTestSuite()
    {
        driver.reset();
        database.reset();
    }

    void SetUp() override { connection = driver->createConnection(database->settings(), reporter); }

    // Runs a VALUES list, e.g. "(5),(3),(9)", into the processor.
    void feed(json_generator::DbResultProcessor& processor, const std::string& values)
    {
        auto statement = connection->createStatement();
        auto rows = statement->executeQuery(vqtest::misc("SELECT * FROM (VALUES " + values + ") AS v"));
        processor.process(*rows, {});
    }
    void feedEmpty(json_generator::DbResultProcessor& processor)
    {
        auto statement = connection->createStatement();
        auto rows = statement->executeQuery(vqtest::misc("SELECT 1 FROM DUAL WHERE 1 = 0"));
        processor.process(*rows, {});
    }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    static std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    vqtest::RecordingReporter reporter;
    dbc::ConnectionPtr connection;
};

std::unique_ptr<vqtest::MariaDbDatabase> QuerySessionProcessorsTest::database;
std::unique_ptr<dbc::my_sql::DriverImpl> QuerySessionProcessorsTest::driver;

SessionData::Rows sessionRows(std::initializer_list<std::vector<std::int64_t>> rows)
{
    return SessionData::Rows(rows);
}

TEST_F(QuerySessionProcessorsTest, RowsAreReplacedOrMergedAndTheLimitDecidesWhetherTheCountIsReal)
{
    struct Case
    {
        const char* name;
        std::variant<SessionData::Keys, SessionData::Rows> before;
        std::uint64_t columnCount;
        std::optional<std::uint64_t> limit;
        bool replace;
        const char* values;
        std::variant<SessionData::Keys, SessionData::Rows> expected;
        bool real;
    };
    const std::vector<Case> cases{
        {"one row past the limit", SessionData::Keys{}, 1, 2, true, "(5),(3),(9)", SessionData::Keys{5, 3, 9}, false},
        {"exactly the limit", SessionData::Keys{}, 1, 3, true, "(5),(3),(9)", SessionData::Keys{5, 3, 9}, true},
        {"no limit", SessionData::Keys{}, 0, std::nullopt, true, "(5),(3),(9)", SessionData::Keys{5, 3, 9}, true},
        {"null key reads as 0", SessionData::Keys{}, 1, std::nullopt, true, "(NULL),(4)", SessionData::Keys{0, 4},
         true},
        {"replace drops rows of another shape", sessionRows({{1, 2}}), 1, std::nullopt, true, "(8)",
         SessionData::Keys{8}, true},
        {"merge appends only new keys", SessionData::Keys{5, 3, 9}, 1, 10, false, "(3),(9),(11)",
         SessionData::Keys{5, 3, 9, 11}, true},
        {"merge keeps a new key the result repeats", SessionData::Keys{5}, 1, 10, false, "(6),(6)",
         SessionData::Keys{5, 6, 6}, true},
        {"merge reaching the limit", SessionData::Keys{5, 3}, 1, 3, false, "(5),(3),(9),(11)",
         SessionData::Keys{5, 3, 9, 11}, false},
        {"two columns", SessionData::Keys{}, 2, std::nullopt, true, "(7,1),(7,2)", sessionRows({{7, 1}, {7, 2}}), true},
        {"merge of rows appends only new rows", sessionRows({{7, 1}, {7, 2}}), 2, std::nullopt, false, "(7,2),(8,1)",
         sessionRows({{7, 1}, {7, 2}, {8, 1}}), true},
        {"keys into rows change nothing", sessionRows({{7, 1}, {7, 2}}), 1, 1, false, "(3)",
         sessionRows({{7, 1}, {7, 2}}), false},
        {"rows into keys change nothing", SessionData::Keys{5}, 2, 5, false, "(7,1)", SessionData::Keys{5}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SessionData session;
        session.rows = c.before;
        json_generator::SessionDataProcessor processor(session, c.columnCount, c.limit, c.replace);
        EXPECT_EQ(processor.rowLimit(), c.limit ? *c.limit + 1 : 0);
        EXPECT_FALSE(processor.totalTime.has_value());
        feed(processor, c.values);
        EXPECT_EQ(session.rows, c.expected);
        EXPECT_EQ(session.totalCount, session.size());
        EXPECT_EQ(session.isTotalCountReal, c.real);
    }
}

TEST_F(QuerySessionProcessorsTest, CountIsCappedOneRowPastTheCountLimit)
{
    struct Case
    {
        const char* values;
        std::uint64_t total;
        bool real;
    };
    for (const Case& c : {Case{"(100001)", 100000, false}, Case{"(100000)", 100000, true}, Case{"(0)", 0, true},
                          Case{"(42)", 42, true}})
    {
        SCOPED_TRACE(c.values);
        SessionData session;
        session.rows = SessionData::Keys{1, 2};
        json_generator::TotalCountProcessor processor(session);
        EXPECT_EQ(processor.rowLimit(), 100001u);
        feed(processor, c.values);
        EXPECT_EQ(session.totalCount, c.total);
        EXPECT_EQ(session.isTotalCountReal, c.real);
        EXPECT_EQ(session.rows, (std::variant<SessionData::Keys, SessionData::Rows>(SessionData::Keys{1, 2})));
    }

    SessionData empty;
    json_generator::TotalCountProcessor processor(empty);
    feedEmpty(processor);
    EXPECT_EQ(empty.totalCount, 0u);
    EXPECT_FALSE(empty.isTotalCountReal);
}

}  // namespace query_sessions_test
