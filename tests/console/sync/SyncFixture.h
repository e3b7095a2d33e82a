/*
 * Gives console sync tests a MariaDB database on top of the settings fixture. The database is
 * created once per suite, before any fixture object, because each object's connection manager is
 * built from its settings; the data access factory then joins that manager, the statement
 * catalogue and the log. SetUp clears leftover rows before the base writes a fresh settings file.
 */
#pragma once

#include <memory>
#include <string>

#include "common/utils/ITimeSource.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/DataAreas.h"
#include "db/access/IDataAccessFactory.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/FakeDataAccessFactory.h"
#include "support/FakeSqlStatementsHandler.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "tests/console/sync/SyncSettingsFixture.h"

namespace synctest
{

// One database with the shipped schema per test program; each test gets emptied tables, its own settings file
// and a writable policy unit.
class SyncTest : public SyncSettingsTest
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("consolesync");
        vqtest::createShippedMySqlSchemaWithUpdate(*database);
    }
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override
    {
        // Removing the other config rows also clears positions stored by an earlier test;
        // dbVersion and databaseId survive.
        query("DELETE FROM config WHERE name NOT IN ('dbVersion', 'databaseId');"
              "DELETE FROM dyvault_info; DELETE FROM pending_detection_events; DELETE FROM console_user_names;"
              "DELETE FROM console_alerts");
        SyncSettingsTest::SetUp();
    }

    static std::string query(const std::string& sql) { return database->query(sql); }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    vqtest::FakeSqlStatementsHandler catalogue;
    // Declared before factory, which receives its address, so it is also destroyed after it.
    dbc::ConnectionManager connections{log,
                                       std::make_unique<dbc::my_sql::DriverImpl>(),
                                       database->settings(),
                                       nullptr,
                                       false,
                                       false,
                                       false,
                                       utils::defaultTimeSource()};
    vqtest::FakeDataAccessFactory factory{&connections, catalogue, log};
};

// The inline keyword lets several source files include this header without a duplicate definition.
inline std::unique_ptr<vqtest::MariaDbDatabase> SyncTest::database;

}  // namespace synctest
