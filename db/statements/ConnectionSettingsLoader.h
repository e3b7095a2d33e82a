#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "db/ConnectionSettings.h"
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
class Connection;
}

namespace dbc
{

// "MySQL" or "MicrosoftSQL" in any letter case; throws std::runtime_error "Invalid DBMS {}".
dbc::EDbmsType parseDbmsType(std::string_view text);

// "tcp://host:port" -> host and port text; throws for any other form.
std::pair<std::string, std::string> parseMySqlServerUri(const std::string& text);
// "tcp:host[,port]..." -> host and the last port (or "0"); any other text is the host with port "0".
std::pair<std::string, std::string> parseMicrosoftSqlServer(const std::string& text);

// The `MySql` section, the login from the credential store (server role) or the configuration. TLS
// connections verify the server against `MySql.SslCa` or `MySql.SslCaPath`, else the machine's roots.
// A `MySql.PluginPath` that is not absolute is refused.
dbc::ConnectionSettings loadMySqlSettings(const utils::ConfigurationManager& configuration,
                                          utils::CredentialsStore* credentials);
dbc::ConnectionSettings loadMicrosoftSqlSettings(const utils::ConfigurationManager& configuration,
                                                 utils::CredentialsStore* credentials);
std::string requireMicrosoftSqlValue(const utils::ConfigurationManager& configuration, const std::string& key);

// Applies `PreparedStatementCache.Enabled` and `PreparedStatementCache.StatementLifetime` to a connection.
void applyPreparedStatementCacheSettings(dbc::Connection& connection, const utils::ConfigurationManager& configuration);

}  // namespace dbc
