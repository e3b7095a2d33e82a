#pragma once

#include <filesystem>

#include "db/EDbmsType.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace application
{

// Creates the database (create true: an existing one is dropped first) or brings it up to the current
// schema (created when missing), with connections of its own that are closed afterwards. The schema
// scripts are read from `schemaRoot`/<kind>. True on success; database and run errors leave as
// exceptions.
bool createDatabase(IReporting& reporting, utils::ConfigurationManager& configuration, dbc::EDbmsType dbms,
                    const dbc::ISqlStatementsHandler& statements, bool create, bool cloud,
                    const std::filesystem::path& schemaRoot);

// The schema scripts ship beside the statement catalogue: "<data>/statements" and "<data>/schema".
std::filesystem::path schemaRootBeside(const std::filesystem::path& statementsRoot);

}  // namespace application
