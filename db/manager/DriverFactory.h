#pragma once

#include <memory>

#include "db/ConnectionSettings.h"
#include "db/Driver.h"
#include "db/EDbmsType.h"

namespace utils
{
class ConfigurationManager;
}
namespace utils
{
class CredentialsStore;
}

namespace dbc
{

// The driver of the database kind; null for a kind without one.
std::unique_ptr<Driver> createDriver(EDbmsType type);

// The connection parameters of the kind, the login from the stored credentials; withoutDatabase empties
// the database name (database creation connects to the server alone). An unknown kind gives defaults.
ConnectionSettings loadConnectionSettings(const utils::ConfigurationManager& configuration, EDbmsType type,
                                          bool withoutDatabase);
// The same with a given credential store (null: the configuration's login only).
ConnectionSettings loadConnectionSettings(const utils::ConfigurationManager& configuration, EDbmsType type,
                                          bool withoutDatabase, utils::CredentialsStore* credentials);

}  // namespace dbc
