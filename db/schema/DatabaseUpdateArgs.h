#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/utils/ProductIdentity.h"

namespace dbc
{
class IStoredRuleConverter;
class IUserSettingsDataAccess;
}  // namespace dbc

namespace dbc
{

// The answer of a database creation or update. The counters are filled by the conversions of stored
// rules that run after the update script.
struct DatabaseUpdateResult
{
    bool success = false;
    std::uint32_t convertedExclusions = 0;
    std::uint32_t convertedRules = 0;
    std::uint32_t convertedFlaggedRules = 0;
};

// The request of a database creation or update.
struct DatabaseUpdateArgs
{
    std::string databaseName;
    // Drop an existing database of that name and create it anew; otherwise keep and update it.
    bool recreate = false;
    // The server runs in the cloud (`Server.Cloud`); handed to the database before the update script.
    bool cloud = false;
    // The root of the schema scripts: "<root>/mysql" creates the MySQL schema and "<root>/mysql/update"
    // updates it ("mssql" likewise for Microsoft SQL Server).
    std::filesystem::path schemaDirectory;
    // The version committed to the database after a successful run; an update finds the same text and
    // does nothing.
    std::string programVersion = std::string(utils::kProductFullVersion);
    // The stored data that only the program can convert after the update script: the rules (through
    // the rules subsystem's converter) and the users' settings and presets. Without one, its
    // conversion stays requested in the database for a later update.
    IStoredRuleConverter* ruleConverter = nullptr;
    IUserSettingsDataAccess* userSettings = nullptr;
};

}  // namespace dbc
