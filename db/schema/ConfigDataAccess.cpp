#include "db/schema/ConfigDataAccess.h"

#include <charconv>

#include "db/PreparedStatement.h"
#include "db/ResultSet.h"

namespace dbc
{

ConfigDataAccess::ConfigDataAccess(dbc::IConnectionManager& connections, const ISqlStatementsHandler& statements,
                                   IReporting& sink, std::uint32_t mostAttempts, dbc::RetryOptions retryOptions)
    : m_connections(connections),
      m_statements(statements),
      m_sink(sink),
      m_mostAttempts(mostAttempts),
      m_retryOptions(std::move(retryOptions))
{
}

std::optional<std::string> ConfigDataAccess::readSingleText(ESqlStatement statement, const std::string* parameter)
{
    std::optional<std::string> value;
    dbc::retrySqlCall(
        m_sink,
        [&] {
            value.reset();
            auto connection = m_connections.getConnection(m_mostAttempts);
            auto prepared = connection->prepareStatement(m_statements.getStatement(statement));
            if (parameter)
                prepared->setString(0, *parameter);
            auto rows = prepared->executeQuery();
            if (rows->next() && !rows->isNull(0))
                value = rows->getString(0);
        },
        {}, {}, m_mostAttempts, m_retryOptions);
    return value;
}

bool ConfigDataAccess::getConfigValue(const std::string& key, std::string& value)
{
    auto stored = readSingleText(dbc::sqlStatement<"GET_CONFIG_VALUE">(), &key);
    if (!stored)
        return false;
    value = std::move(*stored);
    return true;
}

bool ConfigDataAccess::setConfigValue(const std::string& key, const std::string& value)
{
    dbc::retrySqlCall(
        m_sink,
        [&] {
            auto connection = m_connections.getConnection(m_mostAttempts);
            auto prepared =
                connection->prepareStatement(m_statements.getStatement(dbc::sqlStatement<"UPDATE_CONFIG_VALUE">()));
            prepared->setString(0, value);
            prepared->setString(1, key);
            prepared->executeUpdate();
        },
        {}, {}, m_mostAttempts, m_retryOptions);
    return true;
}

bool ConfigDataAccess::removeConfigValue(const std::string& key)
{
    dbc::retrySqlCall(
        m_sink,
        [&] {
            auto connection = m_connections.getConnection(m_mostAttempts);
            auto prepared =
                connection->prepareStatement(m_statements.getStatement(dbc::sqlStatement<"REMOVE_CONFIG_VALUE">()));
            prepared->setString(0, key);
            prepared->executeUpdate();
        },
        {}, {}, m_mostAttempts, m_retryOptions);
    return true;
}

bool ConfigDataAccess::getLastCommittedServerVersion(std::string& version)
{
    auto stored = readSingleText(dbc::sqlStatement<"GET_LAST_USED_SERVER_APP_VERSION">(), nullptr);
    if (!stored)
        return false;
    version = std::move(*stored);
    return true;
}

bool ConfigDataAccess::commitLastServerVersion(const std::string& version)
{
    dbc::retrySqlCall(
        m_sink,
        [&] {
            auto connection = m_connections.getConnection(m_mostAttempts);
            auto prepared = connection->prepareStatement(
                m_statements.getStatement(dbc::sqlStatement<"INSERT_UPDATE_LAST_USED_SERVER_APP_VERSION">()));
            prepared->setString(0, version);
            prepared->executeUpdate();
        },
        {}, {}, m_mostAttempts, m_retryOptions);
    return true;
}

std::optional<std::string> readStoredConfigString(IConfigDataAccess& data, const std::string& key)
{
    std::string value;
    if (!data.getConfigValue(key, value))
        return std::nullopt;
    return value;
}

std::optional<int> parseStoredConfigInt(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

std::optional<int> readStoredConfigInt(IConfigDataAccess& data, const std::string& key)
{
    auto text = readStoredConfigString(data, key);
    if (!text)
        return std::nullopt;
    return parseStoredConfigInt(*text);
}

}  // namespace dbc
