/*
 * Gives database tests a real MariaDB schema and data areas wired to test doubles. The database is
 * created before the first test of a suite and released after the last, and SetUp empties tables
 * ahead of each test. A test calls make(), works through the areas and reads the rows back with
 * query(). Areas from several make() calls share the fixture's connections, statement catalogue,
 * log and recorded waits, so they must not outlive it.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "support/FakeSqlStatementsHandler.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"

namespace datest
{

// One database with the schema a new installation gets, shared by the tests of a program; each test
// starts from emptied tables. Retry waits are recorded instead of slept.
class DataAccessTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("da");
        vqtest::createShippedMySqlSchemaWithUpdate(*database);
    }
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override
    {
        // The two config rows stay; the duplicate key test relies on dbVersion being there. Row 1
        // of server_performance_info is put back if a test removed it.
        query("DELETE FROM config WHERE name NOT IN ('dbVersion', 'databaseId');"
              "DELETE FROM policy_config; DELETE FROM debug_table; DELETE FROM daily_events;"
              "DELETE FROM server_performance_statistics; DELETE FROM columns_filters; DELETE FROM action_history;"
              "DELETE FROM partitioned_tables; DELETE FROM purged_process_tables; DELETE FROM purge_stats;"
              "DELETE FROM table_optimization; DELETE FROM server_performance_info WHERE id <> 1;"
              "INSERT IGNORE INTO server_performance_info (id) VALUES (1)");
    }

    // The areas of one use on a new core over the test database.
    da::DataAreas make(int attempts = 10)
    {
        dbc::RetryOptions options;
        // Returning false lets the retry go on.
        options.wait = [this](std::int64_t ticks) {
            waits.push_back(ticks);
            return false;
        };
        options.seed = 7;
        return da::DataAreas(std::make_shared<da::DataAccessCore>(&connections, nullptr, nullptr, attempts, &catalogue,
                                                                  log, utils::defaultTimeSource(), std::move(options)));
    }

    static std::string query(const std::string& sql) { return database->query(sql); }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    vqtest::RecordingReporter log;
    // The initialiser reads database->settings(), which works because SetUpTestSuite runs before a
    // fixture object is built.
    dbc::ConnectionManager connections{log,
                                       std::make_unique<dbc::my_sql::DriverImpl>(),
                                       database->settings(),
                                       nullptr,
                                       false,
                                       false,
                                       false,
                                       utils::defaultTimeSource()};
    vqtest::FakeSqlStatementsHandler catalogue;
    std::vector<std::int64_t> waits;
};

// As an inline variable it can be defined in a header that several test sources include.
inline std::unique_ptr<vqtest::MariaDbDatabase> DataAccessTest::database;

}  // namespace datest
