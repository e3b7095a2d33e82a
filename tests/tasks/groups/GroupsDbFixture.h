#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/utils/ITimeSource.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "support/FakeDataAccessFactory.h"
#include "support/FakeSqlStatementsHandler.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"

namespace groupstest
{

// One database with the shipped schema per test program; each test starts from the root group alone.
// Data-access objects are made as the application makes them, one per call, and counted.
class GroupsDbTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("groups");
        vqtest::createShippedMySqlSchemaWithUpdate(*database);
    }
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override
    {
        query("DELETE FROM clients; DELETE FROM clients_groups WHERE id <> 1; DELETE FROM object_tags;"
              "DELETE FROM tags; INSERT IGNORE INTO clients_groups (id, name, uuid, is_group)"
              " VALUES (1, 'All', UNHEX('00000000000000007001000000000001'), 1);"
              "UPDATE clients_groups SET parent_id = NULL, name = 'All' WHERE id = 1");
    }

    static std::string query(const std::string& sql) { return database->query(sql); }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    vqtest::RecordingReporter log;
    dbc::ConnectionManager connections{log,
                                       std::make_unique<dbc::my_sql::DriverImpl>(),
                                       database->settings(),
                                       nullptr,
                                       false,
                                       false,
                                       false,
                                       utils::defaultTimeSource()};
    vqtest::FakeSqlStatementsHandler catalogue;
    vqtest::FakeDataAccessFactory factory{&connections, catalogue, log};
};

inline std::unique_ptr<vqtest::MariaDbDatabase> GroupsDbTest::database;

}  // namespace groupstest
