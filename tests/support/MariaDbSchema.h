#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/mysql/DriverImpl.h"
#include "db/schema/SchemaScript.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"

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

// The same on a test database, over a connection of its own.
inline void createShippedMySqlSchemaWithUpdate(const MariaDbDatabase& database)
{
    dbc::my_sql::DriverImpl driver;
    RecordingReporter setupLog;
    auto connection = driver.createConnection(database.settings(), setupLog);
    createShippedMySqlSchemaWithUpdate(*connection);
}

}  // namespace vqtest
