#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/SqlErrorCode.h"
#include "db/mysql/DriverImpl.h"
#include "db/schema/SchemaScript.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "tests/support/RealTime.h"

namespace vqtest
{

// Runs the shipped MySQL schema scripts, in file-name order, on the connection's database.
inline void createShippedMySqlSchema(dbc::Connection& connection)
{
    std::vector<std::filesystem::path> scripts;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(VQ_SOURCE_DIR) / "db/data/schema/mysql"))
        if (entry.path().extension() == ".sql")
            scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    for (const auto& script : scripts)
    {
        std::ifstream in(script);
        std::ostringstream text;
        text << in.rdbuf();
        connection.createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), text.str()));
    }
}

// The shipped MySQL schema as the program builds a new database: the creation scripts, then the
// update script with the routines the statements call.
inline void createShippedMySqlSchemaWithUpdate(dbc::Connection& connection)
{
    createShippedMySqlSchema(connection);
    const dbc::SchemaScript update =
        dbc::SchemaScript::loadDirectory(std::filesystem::path(VQ_SOURCE_DIR) / "db/data/schema/mysql/update");
    for (const auto& item : update.items())
        connection.createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), item));
}

// The same on a test database, over a connection of its own. Many suites build their schemas at once, and a
// shared set-up that fails takes every test of its suite with it: a database too busy to finish (a lost
// connection, a lock wait, a deadlock) gets one more try on the emptied database. Any other error, or a
// second failure, reaches the suite.
inline void createShippedMySqlSchemaWithUpdate(const MariaDbDatabase& database)
{
    for (int attempt = 1;; ++attempt)
    {
        try
        {
            dbc::my_sql::DriverImpl driver;
            RecordingReporter setupLog;
            auto connection = driver.createConnection(database.settings(), setupLog, vqtest::realTime());
            createShippedMySqlSchemaWithUpdate(*connection);
            return;
        }
        catch (const dbc::SQLException& error)
        {
            if (attempt > 1 || dbc::sqlErrorCode(error) != utils::ErrorCode::Unavailable)
                throw;
            std::fprintf(stderr, "creating the shipped schema in %s failed (%s): once more on the emptied database\n",
                         database.name().c_str(), error.what());
            database.empty();
        }
    }
}

}  // namespace vqtest
