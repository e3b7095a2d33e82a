#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/service/IServerObjects.h"
#include "db/EDbmsType.h"

namespace utils
{
class ApplicationFileLocations;
}
namespace utils
{
class ConfigurationManager;
class IEnvironmentalVariables;
}  // namespace utils
class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace application
{
class OpenSslProviderHandler;
}  // namespace application
namespace application
{
class ServerConfigListener;
}  // namespace application
namespace dbc
{
class SqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class ConnectionManager;
class StatementsStatisticsManager;
}  // namespace dbc

namespace application
{

// What the bundle takes from outside; everything defaults to the process's own.
struct EssentialServerSeams
{
    // Creates (create true) or updates the database schema with connections of its own.
    using CreateDatabase =
        std::function<bool(IReporting& reporting, utils::ConfigurationManager& configuration, dbc::EDbmsType dbms,
                           const dbc::ISqlStatementsHandler& statements, bool create, bool cloud)>;

    const utils::IEnvironmentalVariables* environment = nullptr;
    const utils::ApplicationFileLocations* locations = nullptr;
    // Empty: the server's own run over the schema scripts that ship beside the statement catalogue.
    CreateDatabase createDatabase;
    std::function<int(std::uint64_t)> cryptoInit;
};

// The objects built before anything else and shared by every component: the logging sink, the
// configuration (the INI file, the environment and the policy settings kept in the database), OpenSSL's
// set-up, the statement catalogue of the database kind and the database connections with their statistics.
class EssentialServerObjects : public service::IServerObjects
{
public:
    enum DatabaseAction : int
    {
        DatabaseActionNone = 0,
        DatabaseActionCreate = 1,
        DatabaseActionUpdate = 2,
    };

    // Throws utils::OpenSslProviderHandlerError, std::runtime_error ("Invalid DBMS {}", a database kind other
    // than MariaDB/MySQL, before anything connects, "Database update failed") and the errors of the
    // configuration, catalogue and database objects.
    EssentialServerObjects(bool consoleMode, std::optional<std::filesystem::path> configFile,
                           std::optional<dbc::EDbmsType> dbms, int databaseAction, EssentialServerSeams seams = {});
    ~EssentialServerObjects() override;
    EssentialServerObjects(const EssentialServerObjects&) = delete;
    EssentialServerObjects& operator=(const EssentialServerObjects&) = delete;

    std::shared_ptr<IReporting> reporting() const override { return m_reporting; }
    utils::ConfigurationManager& configuration() const override { return *m_configuration; }
    dbc::SqlStatementsHandler& statementsHandler() const { return *m_statementsHandler; }
    dbc::StatementsStatisticsManager& statementsStatistics() const { return *m_statementsStatistics; }
    dbc::ConnectionManager& connectionManager() const { return *m_connectionManager; }
    dbc::EDbmsType dbmsType() const noexcept { return m_dbms; }

private:
    // Declaration order is the teardown order reversed: the listener goes first, the configuration's
    // policy unit saves through the still living connections, and the sink goes last.
    std::shared_ptr<IReporting> m_reporting;
    std::unique_ptr<application::OpenSslProviderHandler> m_openSsl;
    std::unique_ptr<dbc::SqlStatementsHandler> m_statementsHandler;
    std::unique_ptr<dbc::StatementsStatisticsManager> m_statementsStatistics;
    std::unique_ptr<dbc::ConnectionManager> m_connectionManager;
    std::unique_ptr<utils::ConfigurationManager> m_configuration;
    std::shared_ptr<application::ServerConfigListener> m_configListener;
    dbc::EDbmsType m_dbms = dbc::EDbmsType_MySQL;
};

}  // namespace application
