#include "db/config/PolicyConfigDataAccess.h"

#include <algorithm>
#include <cctype>

#include <unistd.h>

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace dbc
{

namespace
{

std::string lowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string thisComputerName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return name;
}

}  // namespace

PolicyConfigDataAccess::PolicyConfigDataAccess(IConnectionManager& connections, const ISqlStatementsHandler& statements,
                                               IReporting& reporting, Options options)
    : m_connections(connections), m_statements(statements), m_reporting(reporting), m_options(std::move(options))
{
}

template <typename Work>
auto PolicyConfigDataAccess::run(Work&& work)
{
    std::shared_ptr<Connection> connection = m_connections.getConnection(m_options.attempts);
    return retrySqlCall(
        m_reporting, [&] { return work(*connection); }, [&] { connection->connect(); }, {}, m_options.attempts,
        m_options.retry);
}

bool PolicyConfigDataAccess::getPolicyConfig(std::map<std::string, std::string>& out)
{
    return run([&](Connection& connection) {
        std::map<std::string, std::string> rows;
        auto statement =
            connection.prepareStatement(m_statements.getStatement(dbc::sqlStatement<"GET_POLICY_CONFIG">()));
        auto result = statement->executeQuery();
        while (result->next())
            rows.emplace(result->getString(0), result->isNull(1) ? std::string() : result->getString(1));
        // Merged only once the whole result is read, so a retried attempt does not see half a result.
        out.insert(rows.begin(), rows.end());
        return true;
    });
}

bool PolicyConfigDataAccess::setPolicyConfigValue(const std::string& key, const std::string& value)
{
    return run([&](Connection& connection) {
        auto statement =
            connection.prepareStatement(m_statements.getStatement(dbc::sqlStatement<"UPDATE_POLICY_CONFIG_VALUE">()));
        // The stored texts put the value first and the name second (the insert-or-update forms need it so).
        statement->setString(0, value);
        statement->setString(1, key);
        return statement->executeUpdate() != 0;
    });
}

bool PolicyConfigDataAccess::removePolicyConfigValue(const std::string& key)
{
    return run([&](Connection& connection) {
        auto statement =
            connection.prepareStatement(m_statements.getStatement(dbc::sqlStatement<"REMOVE_POLICY_CONFIG_VALUE">()));
        statement->setString(0, key);
        return statement->executeUpdate() != 0;
    });
}

bool PolicyConfigDataAccess::isLocalHost(const std::string& host, const std::string& thisComputer)
{
    std::string name = lowerAscii(host.substr(0, host.find('\\')));
    if (name.empty() || name == "localhost" || name == "(local)" || name == "." || name == "127.0.0.1" || name == "::1")
        return true;
    const std::string computer = lowerAscii(thisComputer);
    if (computer.empty())
        return false;
    // The short name matches the computer's fully qualified name and the other way round.
    const auto shortOf = [](const std::string& text) { return text.substr(0, text.find('.')); };
    return name == computer || name == shortOf(computer) || shortOf(name) == computer;
}

bool PolicyConfigDataAccess::getLocalDbTempDirPath(std::string& out)
{
    const ConnectionSettings& settings = m_connections.getConnectionSettings();
    if (settings.unixSocket.empty() && !isLocalHost(settings.host, thisComputerName()))
        return false;
    try
    {
        std::string path;
        const bool found = run([&](Connection& connection) {
            auto statement =
                connection.prepareStatement(m_statements.getStatement(dbc::sqlStatement<"GET_TMP_DATA_DIR_PATH">()));
            auto result = statement->executeQuery();
            if (!result->next() || result->isNull(0))
                return false;
            path = result->getString(0);
            return !path.empty();
        });
        if (!found)
        {
            m_reporting.debug("Failed to fetch path of database temporary directory!");
            return false;
        }
        out = path;
        return true;
    }
    catch (const SQLException& e)
    {
        errorLocalized(m_reporting, e);
        return false;
    }
}

}  // namespace dbc
