#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "db/access/DataAccess.h"
#include "db/access/IDataAccessFactory.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"

namespace groupstest
{

// The shipped catalogue, with statements a test replaces.
class GroupsCatalogue : public ISqlStatementsHandler
{
public:
    const dbc::SqlRequest& getStatement(ESqlStatement id) const override
    {
        const auto replaced = overrides.find(id);
        return replaced != overrides.end() ? replaced->second : m_shipped->getStatement(id);
    }
    EDbmsType getDbmsType() const override { return EDbmsType_MySQL; }
    void replace(ESqlStatement id, std::string text) { overrides[id] = dbc::SqlRequest(id, std::move(text)); }

    std::map<ESqlStatement, dbc::SqlRequest> overrides;

private:
    std::unique_ptr<SqlStatementsHandler> m_shipped = vqtest::shippedMySqlCatalogue();
};

// One database with the shipped schema per test program; each test starts from the root group alone.
// Data-access objects are made as the application makes them, one per call, and counted.
class GroupsDbTest : public ::testing::Test, public da::IDataAccessFactory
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

    using da::IDataAccessFactory::create;
    std::shared_ptr<da::IDataAccess> create(int attempts) override
    {
        ++created;
        return std::make_shared<DataAccess>(&connections, nullptr, nullptr, attempts, &catalogue, log);
    }

    static std::string query(const std::string& sql) { return database->query(sql); }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    vqtest::RecordingReporter log;
    dbc::ConnectionManager connections{log,    std::make_unique<dbc::my_sql::DriverImpl>(),
                                       database->settings(), nullptr, false, false, false};
    GroupsCatalogue catalogue;
    int created = 0;
};

inline std::unique_ptr<vqtest::MariaDbDatabase> GroupsDbTest::database;

}  // namespace groupstest
