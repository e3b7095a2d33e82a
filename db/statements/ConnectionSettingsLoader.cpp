/*
 * Turns the configuration into the settings of a MySQL or Microsoft SQL Server connection. Each
 * loader splits the server text into host and port, range-checks the port and fills in the
 * database name and the login, which comes from the credential store if it has one and from the
 * configuration otherwise. A required value that is missing or malformed ends the load with an
 * exception, so a caller gets no half-filled settings. The prepared-statement cache options are
 * applied separately, to a connection that already exists.
 */
#include "db/statements/ConnectionSettingsLoader.h"

#include <chrono>

#include <algorithm>
#include <cctype>
#include <regex>
#include <stdexcept>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "db/Connection.h"

namespace dbc
{

namespace
{

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts keep negative char values away from std::toupper, whose behaviour is undefined for
    // them.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::uint16_t portNumber(const std::string& text)
{
    // Out-of-range texts raise the standard library's error; a value above 65535 is refused too, as it
    // would otherwise silently name another port.
    const int port = std::stoi(text);
    if (port < 0 || port > 65535)
        throw std::out_of_range("Port out of range: " + text);
    return static_cast<std::uint16_t>(port);
}

bool readLogin(const utils::ConfigurationManager& configuration, utils::CredentialsStore* credentials,
               utils::CredentialKind kind, std::string& user, std::string& password)
{
    if (credentials && credentials->read(kind, user, password, utils::ConfigurationManager::Role::Server))
        return true;
    // Clears what the store read may have left, so that the test below judges only what the
    // configuration supplied. A login lacking the user or the password counts as not found.
    user.clear();
    password.clear();
    return utils::readCredentialsFromConfiguration(&configuration, kind, user, password) && !user.empty() &&
           !password.empty();
}

}  // namespace

dbc::EDbmsType parseDbmsType(std::string_view text)
{
    if (sameIgnoringCase(text, dbc::kDbmsNameMySql))
        return dbc::EDbmsType_MySQL;
    if (sameIgnoringCase(text, dbc::kDbmsNameMicrosoftSql))
        return dbc::EDbmsType_MicrosoftSQL;
    throw std::runtime_error("Invalid DBMS " + std::string(text));
}

std::pair<std::string, std::string> parseMySqlServerUri(const std::string& text)
{
    static const std::regex pattern(R"(tcp://([0-9a-zA-Z_\-\.]+):([0-9]+))");
    std::smatch match;
    if (!std::regex_match(text, match, pattern))
        throw std::runtime_error("Cannot load MySql configuration: invalid host uri: \"" + text + "\"");
    return {match.str(1), match.str(2)};
}

std::pair<std::string, std::string> parseMicrosoftSqlServer(const std::string& text)
{
    static const std::regex pattern(R"(tcp:([[:alnum:]\-\.\\_\$]+)((?:,[0-9]+)*))");
    std::smatch match;
    if (!std::regex_match(text, match, pattern))
        return {text, "0"};
    const std::string ports = match.str(2);
    // For "tcp:db,1433,1434" the captured ports are ",1433,1434" and the text after the last
    // comma, "1434", is returned. Without a port the capture is empty and no comma is found.
    const auto comma = ports.rfind(',');
    return {match.str(1), comma == std::string::npos ? std::string("0") : ports.substr(comma + 1)};
}

dbc::ConnectionSettings loadMySqlSettings(const utils::ConfigurationManager& configuration,
                                          utils::CredentialsStore* credentials)
{
    dbc::ConnectionSettings settings;
    // An unset server reads as an empty text, which the pattern refuses, so it is reported as an
    // invalid host uri.
    const auto [host, port] = parseMySqlServerUri(configuration.getWStringAtPath("MySql.Server", ""));
    settings.host = host;
    settings.port = portNumber(port);
    settings.database = configuration.getStringAtPath("MySql.Database", "");
    settings.groupConcatMaxLen = configuration.getUIntAtPath("MySql.GroupConcatMaxLen", 256000);
    if (!readLogin(configuration, credentials, utils::CredentialKind::MySql, settings.user, settings.password))
        throw std::runtime_error("Cannot load MySql login credentials");
    settings.useSsl = configuration.getBoolAtPath("MySql.UseSsl", false);
    settings.pluginPath = configuration.getStringAtPath("MySql.PluginPath", "");
    if (const auto refusal = dbc::mySqlPluginPathError(settings.pluginPath))
        throw std::runtime_error(*refusal);
    settings.sslCa = configuration.getStringAtPath("MySql.SslCa", "");
    settings.sslCaPath = configuration.getStringAtPath("MySql.SslCaPath", "");
    // Whole seconds, as the client library takes them; a part of a second counts as one.
    const auto readTimeout = std::chrono::ceil<std::chrono::seconds>(
        configuration.getDurationAtPath("MySql.ReadTimeout", std::chrono::seconds(0)));
    // A setting of 1500 ms has become 2 by now. A negative duration gives 0 instead of wrapping to
    // a huge unsigned number.
    settings.readTimeoutSeconds = readTimeout.count() > 0 ? static_cast<std::uint32_t>(readTimeout.count()) : 0;
    if (settings.host.empty() || settings.database.empty())
        throw std::runtime_error("Cannot load MySql configuration: the database name is missing");
    return settings;
}

std::string requireMicrosoftSqlValue(const utils::ConfigurationManager& configuration, const std::string& key)
{
    // A missing key and an empty value are treated alike, since both read as an empty text.
    std::string value = configuration.getStringAtPath("MicrosoftSql." + key, "");
    if (value.empty())
        throw std::runtime_error("Cannot load MicrosoftSql configuration: " + key + " name is missing");
    return value;
}

dbc::ConnectionSettings loadMicrosoftSqlSettings(const utils::ConfigurationManager& configuration,
                                                 utils::CredentialsStore* credentials)
{
    dbc::ConnectionSettings settings;
    const auto [host, port] = parseMicrosoftSqlServer(requireMicrosoftSqlValue(configuration, "Server"));
    settings.host = host;
    settings.port = portNumber(port);
    settings.driver = requireMicrosoftSqlValue(configuration, "Driver");
    settings.database = requireMicrosoftSqlValue(configuration, "Database");
    settings.useWindowsAuthentication = configuration.getBoolAtPath("MicrosoftSql.UseWindowsAuthentication", true);
    // The login is read only when Windows authentication is off; with it on, which is the default,
    // missing credentials are no error.
    if (!settings.useWindowsAuthentication &&
        !readLogin(configuration, credentials, utils::CredentialKind::MicrosoftSql, settings.user, settings.password))
        throw std::runtime_error("Cannot load MicrosoftSql login credentials");
    return settings;
}

void applyPreparedStatementCacheSettings(dbc::Connection& connection, const utils::ConfigurationManager& configuration)
{
    const bool enabled = configuration.getBoolAtPath("PreparedStatementCache.Enabled", true);
    // With nothing configured, the cache is on with a statement lifetime of 300 seconds.
    const utils::Ticks lifetime =
        configuration.getDurationAtPath("PreparedStatementCache.StatementLifetime", std::chrono::seconds(300));
    connection.applyCacheSettings(enabled, std::chrono::duration_cast<std::chrono::nanoseconds>(lifetime));
}

}  // namespace dbc
