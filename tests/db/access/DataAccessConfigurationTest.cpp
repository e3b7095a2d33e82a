#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "common/utils/ITimeSource.h"
#include "db/access/DataAccessCore.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IDatabaseServerData.h"
#include "support/Eventually.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;
using vqtest::readFile;

TEST_F(DataAccessTest, ConfigurationValuesAreSetReadAndRemovedByKey)
{
    auto data = make();
    struct Step
    {
        const char* what;
        std::function<bool()> run;
        bool expected;
        const char* stored;  // the row afterwards as name and value, empty when none
    };
    // A write answers nothing; it counts as done here.
    const auto written = [](auto write) {
        return [write] {
            write();
            return true;
        };
    };
    const Step steps[] = {
        {"set a new key", written([&] { data.area<da::IConfigurationData>()->setConfigValue("k", "v1"); }), true,
         "k\tv1\n"},
        // MySQL reports no changed row for the same value; the key holds it all the same.
        {"set the same value", written([&] { data.area<da::IConfigurationData>()->setConfigValue("k", "v1"); }), true,
         "k\tv1\n"},
        {"set another value", written([&] { data.area<da::IConfigurationData>()->setConfigValue("k", "v2"); }), true,
         "k\tv2\n"},
        {"remove it", [&] { return data.area<da::IConfigurationData>()->removeConfigValue("k"); }, true, ""},
        {"remove it again", [&] { return data.area<da::IConfigurationData>()->removeConfigValue("k"); }, false, ""},
        {"set a policy value", written([&] { data.area<da::IConfigurationData>()->setPolicyConfigValue("k", "p"); }),
         true, ""},
        {"set the same policy value",
         written([&] { data.area<da::IConfigurationData>()->setPolicyConfigValue("k", "p"); }), true, ""},
        {"remove the policy value", [&] { return data.area<da::IConfigurationData>()->removePolicyConfigValue("k"); },
         true, ""},
        {"remove it again from the policy",
         [&] { return data.area<da::IConfigurationData>()->removePolicyConfigValue("k"); }, false, ""},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.run(), step.expected);
        EXPECT_EQ(query("SELECT name, value FROM config WHERE name = 'k'"), step.stored);
    }
}

TEST_F(DataAccessTest, ConfigurationValueReadLeavesTheOutputAloneWithoutARow)
{
    auto data = make();
    EXPECT_EQ(data.area<da::IConfigurationData>()->getConfigValue("missing"), std::nullopt);
    data.area<da::IConfigurationData>()->setConfigValue("present", "it's \"here\"");
    EXPECT_EQ(data.area<da::IConfigurationData>()->getConfigValue("present"),
              std::optional<std::string>("it's \"here\""));
}

TEST_F(DataAccessTest, PolicyValuesAreReadTogetherAndKeptApartFromPlainOnes)
{
    auto data = make();
    data.area<da::IConfigurationData>()->setPolicyConfigValue("Server.A", "1");
    data.area<da::IConfigurationData>()->setPolicyConfigValue("Server.B", "two");
    data.area<da::IConfigurationData>()->setConfigValue("Server.C", "plain");
    EXPECT_EQ(data.area<da::IConfigurationData>()->getPolicyConfig(),
              (std::unordered_map<std::string, std::string>{{"Server.A", "1"}, {"Server.B", "two"}}));
}

TEST_F(DataAccessTest, DatabaseIdIsReadAndRegenerated)
{
    auto data = make();
    const std::optional<std::string> first = data.area<da::IDatabaseServerData>()->getDatabaseId();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 36u) << *first;
    data.area<da::IDatabaseServerData>()->regenerateDatabaseId();
    const std::optional<std::string> second = data.area<da::IDatabaseServerData>()->getDatabaseId();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);

    query("DELETE FROM config WHERE name = 'databaseId'");
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getDatabaseId(), std::nullopt);
    data.area<da::IDatabaseServerData>()->regenerateDatabaseId();
    EXPECT_TRUE(data.area<da::IDatabaseServerData>()->getDatabaseId());
}

TEST_F(DataAccessTest, OtherDatabaseKindRunsNoStatementToKillOrRegenerate)
{
    catalogue.kind = dbc::EDbmsType_MicrosoftSQL;
    auto data = make();
    int asked = 0;
    data.area<da::IDatabaseServerData>()->killConnection({}, [&]() -> boost::optional<unsigned long> {
        ++asked;
        return 1ul;
    });
    EXPECT_EQ(asked, 0);
    data.area<da::IDatabaseServerData>()->regenerateDatabaseId();
}

TEST_F(DataAccessTest, KillingAQueryWithoutAProcessIdRunsNothing)
{
    auto data = make();
    EXPECT_NO_THROW(
        data.area<da::IDatabaseServerData>()->killConnection({}, [] { return boost::optional<unsigned long>(); }));
}

TEST_F(DataAccessTest, KillingAQueryStopsTheQueryOfThatSession)
{
    // The sleeping query ends with the server's "interrupted" error when it is stopped, and with 0 when
    // it sleeps its time.
    std::string answer;
    std::thread sleeper([&] {
        try
        {
            answer = query("SELECT SLEEP(20)");
        }
        catch (const std::runtime_error& e)
        {
            answer = e.what();
        }
    });
    std::string pid;
    vqtest::eventually([&] {
        pid = query("SELECT ID FROM information_schema.PROCESSLIST WHERE INFO = 'SELECT SLEEP(20)'");
        return !pid.empty();
    });
    ASSERT_FALSE(pid.empty());
    auto data = make();
    data.area<da::IDatabaseServerData>()->killConnection(
        {}, [&] { return boost::optional<unsigned long>(std::stoul(pid)); });
    sleeper.join();
    EXPECT_NE(answer.find("Query execution was interrupted"), std::string::npos) << answer;
}

TEST_F(DataAccessTest, IdRangeOfATableAndOfAnEmptyOne)
{
    auto data = make();
    using Range = std::optional<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getMinMax("daily_events", "client_id"), Range({0, 0}));
    query("INSERT INTO daily_events (client_id, day) VALUES (7, '2026-12-01'), (3, '2026-12-01'), (12, '2026-12-02')");
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getMinMax("daily_events", "client_id"), Range({3, 12}));

    // Names that are no identifiers never reach a statement.
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getMinMax("daily_events; DROP TABLE config", "client_id"),
              std::nullopt);
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getMinMax("daily_events", "client_id)"), std::nullopt);
    EXPECT_EQ(query("SELECT COUNT(*) FROM config WHERE name = 'dbVersion'"), "1\n");
}

TEST_F(DataAccessTest, LastServerVersionIsCommittedAndRead)
{
    auto data = make();
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getLastCommittedServerVersion(), std::nullopt) << "no version yet";
    data.area<da::IDatabaseServerData>()->commitLastServerVersion("3.2.1.0");
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getLastCommittedServerVersion(),
              std::optional<std::string>("3.2.1.0"));
}

TEST_F(DataAccessTest, LastServerVersionOfADatabaseWithoutTablesIsFalse)
{
    vqtest::MariaDbDatabase bare("dabare");
    dbc::ConnectionManager bareConnections(log, std::make_unique<dbc::my_sql::DriverImpl>(), bare.settings(), nullptr,
                                           false, false, false, utils::defaultTimeSource());
    const da::DataAreas data(std::make_shared<da::DataAccessCore>(&bareConnections, nullptr, nullptr, 10, &catalogue,
                                                                  log, utils::defaultTimeSource()));
    EXPECT_EQ(data.area<da::IDatabaseServerData>()->getLastCommittedServerVersion(), std::nullopt);
}

TEST_F(DataAccessTest, DebugLinesAreReadByCategoryAndTime)
{
    auto data = make();
    // The update routines' own lines (category "update") are no category number.
    query("INSERT INTO debug_table (time, category, message) VALUES (UTC_TIMESTAMP(3), 'update', 'routine')");
    data.area<da::IDatabaseServerData>()->addDbLogMessage("zero", 0);
    data.area<da::IDatabaseServerData>()->addDbLogMessage("three", 3);
    data.area<da::IDatabaseServerData>()->addDbLogMessage("five", 5);
    query("INSERT INTO debug_table (time, category, message) VALUES ('2020-01-01 00:00:00', '0', 'old')");

    // Rows come in id order with their ids; the readers rely on ids that grow.
    std::vector<std::string> seen;
    std::int32_t lastId = 0;
    const auto collect = [&](const da::DebugTableEntry& entry) {
        EXPECT_GT(entry.id, lastId);
        lastId = entry.id;
        seen.push_back(entry.message + ":" + std::to_string(entry.time.tm_year + 1900));
    };
    const auto hourAgo = utils::nowTicks() - std::chrono::hours(1);
    data.area<da::IDatabaseServerData>()->getDatabaseDebugInfoSince(hourAgo, collect, {0, 3});
    const std::string year = query("SELECT YEAR(UTC_TIMESTAMP())").substr(0, 4);
    EXPECT_EQ(seen, (std::vector<std::string>{"zero:" + year, "three:" + year}));

    seen.clear();
    lastId = 0;
    data.area<da::IDatabaseServerData>()->getDatabaseDebugInfoSince(utils::TimePoint{}, collect, {0});
    EXPECT_EQ(seen, (std::vector<std::string>{"zero:" + year, "old:2020"}));

    seen.clear();
    data.area<da::IDatabaseServerData>()->getDatabaseDebugInfoSince(hourAgo, collect, {});
    EXPECT_TRUE(seen.empty());

    const std::vector<std::string> stack = data.area<da::IDatabaseServerData>()->getTopDebugStack(2);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_NE(stack[0].find(" 0 old"), std::string::npos) << stack[0];
    EXPECT_NE(stack[1].find(" 5 five"), std::string::npos) << stack[1];
}

TEST_F(DataAccessTest, ColumnFiltersFollowTheObjectsLanguage)
{
    query("INSERT INTO columns_filters VALUES (1, 0, 2, 'english'), (1, 3, 2, 'japanese'), (1, 3, 4, 'other'), "
          "(2, 3, 2, 'second set')");
    auto data = make();
    data.core().setLanguageId(3);
    EXPECT_EQ(data.area<da::IConfigurationData>()->getColumnsFilters(1),
              (std::unordered_map<int, std::string>{{2, "japanese"}, {4, "other"}}));
}

TEST_F(DataAccessTest, TableDumpIsCommaSeparatedWithoutQuoting)
{
    vqtest::TempDir dir;
    query("INSERT INTO columns_filters VALUES (1, 0, 2, 'a,b'), (1, 0, 3, 'plain')");
    auto data = make();
    EXPECT_TRUE(data.area<da::IDatabaseServerData>()->dumpTable("columns_filters", dir.path()));
    EXPECT_EQ(readFile(dir.path() / "columns_filters.log"),
              "category,language,column_number,filter\n1,0,2,a,b\n1,0,3,plain\n");

    EXPECT_FALSE(data.area<da::IDatabaseServerData>()->dumpTable("columns_filters", dir.path() / "missing"));
    EXPECT_FALSE(
        data.area<da::IDatabaseServerData>()->dumpTable("columns_filters`; DROP TABLE config; --", dir.path()));

    EXPECT_TRUE(data.area<da::IDatabaseServerData>()->dumpRunningQueries(dir.path() / "queries.log"));
    EXPECT_EQ(readFile(dir.path() / "queries.log").rfind("ID,USER,HOST,DB,COMMAND,TIME,STATE,INFO\n", 0), 0u);
}

}  // namespace
