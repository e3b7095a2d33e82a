#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "common/config/ConfigurationUnit.h"
#include "db/config/PolicyConfigDataAccess.h"

namespace dbc
{

class ISqlStatementsHandler;

}  // namespace dbc

namespace dbc
{
class IConnectionManager;
}

namespace dbc
{

// The policy settings kept in the database as rows of dotted key and value. The unit reloads the rows at
// every synchronisation, lays the keys it changed itself over them and writes the result back, so that
// changes made by another server on the same database are not lost.
class IniDbConfigurationUnit : public utils::ConfigurationUnit
{
public:
    // Neither the connections nor the catalogue are owned. The creator calls load() once.
    IniDbConfigurationUnit(IReporting& reporting, dbc::IConnectionManager* connectionManager,
                           const ISqlStatementsHandler* statementsHandler,
                           dbc::PolicyConfigDataAccess::Options options = {});
    ~IniDbConfigurationUnit() override;

    // The database server's temporary directory when the server runs here, else "nonlocal database".
    void reportConfigPath() const override;
    std::filesystem::path getConfigFilePath() const override;
    bool synchronize() override;

private:
    bool saveConfigImpl(const PropertyTree& tree) override;
    boost::optional<PropertyTree> loadConfigImpl() override;

    // Runs one database operation; empty when it failed with a database error, which is logged here.
    std::optional<bool> withDataAccess(const std::function<bool(dbc::PolicyConfigDataAccess&)>& operation) const;
    std::optional<std::string> localTempDirectory() const;
    bool removeRows(const PendingKeys& keys);

    dbc::IConnectionManager* m_connectionManager;
    const ISqlStatementsHandler* m_statementsHandler;
    dbc::PolicyConfigDataAccess::Options m_options;
};

}  // namespace dbc
