#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "db/statements/RetrySqlCall.h"

class IReporting;

namespace dbc
{

class ISqlStatementsHandler;

}  // namespace dbc

namespace dbc
{

class IConnectionManager;

// The database calls of the settings kept in the database: the policy rows and the server's temporary
// data directory. Built for one call on the caller's stack; it uses the calling thread's connection and
// runs every statement through the shared retry policy. Database failures leave as SQLException.
class PolicyConfigDataAccess
{
public:
    struct Options
    {
        std::uint32_t attempts = 3;  // connection and statement attempts of one call
        RetryOptions retry;
    };

    PolicyConfigDataAccess(IConnectionManager& connections, const ISqlStatementsHandler& statements,
                           IReporting& reporting, Options options);

    // Adds every policy row to the map; a key already in the map keeps its value. True when it ran.
    bool getPolicyConfig(std::map<std::string, std::string>& out);
    // Inserts or replaces the row of the key; true when the server reported a change.
    bool setPolicyConfigValue(const std::string& key, const std::string& value);
    bool removePolicyConfigValue(const std::string& key);

    // The database server's temporary directory, answered only when the server runs on this computer.
    // A database failure is logged and gives false.
    bool getLocalDbTempDirPath(std::string& out);

    // True when the configured host (without a "\instance" part) names this computer.
    static bool isLocalHost(const std::string& host, const std::string& thisComputer);

private:
    template <typename Work>
    auto run(Work&& work);

    IConnectionManager& m_connections;
    const ISqlStatementsHandler& m_statements;
    IReporting& m_reporting;
    Options m_options;
};

}  // namespace dbc
