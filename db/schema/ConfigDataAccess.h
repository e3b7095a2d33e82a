#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/reporting/IReporting.h"
#include "db/manager/IConnectionManager.h"
#include "db/schema/IConfigDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/RetrySqlCall.h"

namespace dbc
{

// The `config` rows over the calling thread's connection of the connection manager, each operation
// retried by the shared retry policy. Database failures propagate as dbc::SQLException.
class ConfigDataAccess : public IConfigDataAccess
{
public:
    ConfigDataAccess(dbc::IConnectionManager& connections, const ISqlStatementsHandler& statements, IReporting& sink,
                     std::uint32_t mostAttempts = 10, dbc::RetryOptions retryOptions = {});

    bool getConfigValue(const std::string& key, std::string& value) override;
    bool setConfigValue(const std::string& key, const std::string& value) override;
    bool removeConfigValue(const std::string& key) override;
    bool getLastCommittedServerVersion(std::string& version) override;
    bool commitLastServerVersion(const std::string& version) override;

private:
    std::optional<std::string> readSingleText(ESqlStatement statement, const std::string* parameter);

    dbc::IConnectionManager& m_connections;
    const ISqlStatementsHandler& m_statements;
    IReporting& m_sink;
    std::uint32_t m_mostAttempts;
    dbc::RetryOptions m_retryOptions;
};

// A stored `config` value as an optional; empty when the key has no value.
std::optional<std::string> readStoredConfigString(IConfigDataAccess& data, const std::string& key);
// The same parsed as a decimal int: an optional leading minus, text after the number ignored; no
// digits or an overflow give an empty optional.
std::optional<int> readStoredConfigInt(IConfigDataAccess& data, const std::string& key);
// The parsing of readStoredConfigInt alone.
std::optional<int> parseStoredConfigInt(const std::string& text);

}  // namespace dbc
