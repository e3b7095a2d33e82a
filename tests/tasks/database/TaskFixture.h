/*
 * Gives database task tests a real MariaDB schema, a settings file, a recording reporter, a
 * replaceable statement catalogue and a fake clock. The suite hooks create and release the shared
 * database, and SetUp empties the tables it names and writes a blank settings file before the test
 * body runs. Tests use query() to arrange and check rows directly, while the code under test gets
 * its data access from factory, which is built on connections and catalogue.
 */
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "support/FakeDataAccessFactory.h"
#include "support/FakeSqlStatementsHandler.h"
#include "support/FakeTimeSource.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace taskstest
{

// One database with the shipped schema per test program; each test starts from emptied tables, with its
// own settings file and a fake clock at 2026-12-16 10:00 UTC (a Wednesday).
class TaskTest : public ::testing::Test
{
protected:
    static constexpr std::int64_t kStart = 1'797'415'200LL * utils::kTicksPerSecond;

    // Runs before the first fixture object of a suite is constructed, which matters because the
    // connections member already reads database->settings() in its initializer.
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("tasks");
        vqtest::createShippedMySqlSchemaWithUpdate(*database);
    }
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override
    {
        // The schema is created once per suite, so the two config rows kept here would not come
        // back for the next test.
        query("DELETE FROM config WHERE name NOT IN ('dbVersion', 'databaseId');"
              "DELETE FROM policy_config; DELETE FROM debug_table; DELETE FROM daily_events;"
              "DELETE FROM server_performance_statistics; DELETE FROM partitioned_tables;"
              "DELETE FROM purged_process_tables; DELETE FROM purge_stats; DELETE FROM table_optimization");
        settings("");
    }

    // Replaces the settings file; the manager rereads it on every access.
    void settings(const std::string& ini)
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the manager below is built. Calling this again destroys the previous manager, so
        // pass *configuration on only afterwards.
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    static std::string query(const std::string& sql) { return database->query(sql); }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    vqtest::TempDir dir{"vq-tasks"};
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<vqtest::FakeSqlStatementsHandler> catalogue = std::make_unique<vqtest::FakeSqlStatementsHandler>();
    // Declared after log and before factory, because members are built in this order and factory
    // takes the address of this object.
    dbc::ConnectionManager connections{log,
                                       std::make_unique<dbc::my_sql::DriverImpl>(),
                                       database->settings(),
                                       nullptr,
                                       false,
                                       false,
                                       false,
                                       utils::defaultTimeSource()};
    vqtest::FakeDataAccessFactory factory{&connections, *catalogue, log};
    vqtest::FakeTimeSource clock{utils::TimePoint(utils::Ticks(kStart))};
};

inline std::unique_ptr<vqtest::MariaDbDatabase> TaskTest::database;

}  // namespace taskstest
