#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/Connection.h"
#include "db/mysql/DriverImpl.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/SqlRequests.h"
#include "tests/support/RealTime.h"

namespace vqtest
{

// A database with the shipped schema and connections of its own over the MariaDB driver, for the tests
// of the writer's reference objects.
class EventReferencesDb : public ::testing::Test
{
protected:
    EventReferencesDb() : database("refs")
    {
        connection = newConnection();
        createShippedMySqlSchemaWithUpdate(*connection);
    }

    dbc::ConnectionPtr newConnection() { return driver.createConnection(database.settings(), log, vqtest::realTime()); }

    // The first column of the first row as text ("NULL" for a NULL), through the test's own connection.
    std::string single(const std::string& sql)
    {
        auto rows = connection->createStatement()->executeQuery(misc(sql));
        if (!rows || !rows->next())
            return "<no row>";
        return rows->isNull(0) ? "NULL" : rows->getString(0);
    }

    void run(dbc::Connection& on, const std::string& sql) { on.createStatement()->execute(misc(sql)); }

    RecordingReporter log;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = shippedMySqlCatalogue();
    MariaDbDatabase database;
    dbc::my_sql::DriverImpl driver;
    dbc::ConnectionPtr connection;
};

}  // namespace vqtest
