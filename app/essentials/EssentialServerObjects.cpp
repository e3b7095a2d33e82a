#include "app/essentials/EssentialServerObjects.h"

#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "app/essentials/DatabaseCreation.h"
#include "app/essentials/OpenSslProviderHandler.h"
#include "app/essentials/ServerConfigListener.h"
#include "app/essentials/ServerSinkChoice.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/SQLException.h"
#include "db/config/IniDbConfigurationUnit.h"
#include "db/decorators/StatementsStatisticsManager.h"
#include "db/manager/ConnectionManager.h"
#include "db/manager/ConnectionManagerAssembly.h"
#include "db/statements/ConnectionSettingsLoader.h"
#include "db/statements/RetrySqlCall.h"
#include "db/statements/SqlStatementsHandler.h"

namespace application
{

namespace
{

// Sets a sink on a unit that was built before the sink existed, then lets it say where it reads from.
void announceUnits(utils::ConfigurationManager& configuration, IReporting& sink, bool setSink)
{
    if (setSink)
    {
        if (utils::ConfigurationUnit* policy = configuration.policyUnit())
            policy->setReporting(sink);
        configuration.mainUnit().setReporting(sink);
    }
    configuration.mainUnit().reportConfigPath();
    if (utils::ConfigurationUnit* policy = configuration.policyUnit())
        policy->reportConfigPath();
}

bool runDatabaseAction(const EssentialServerSeams::CreateDatabase& createDatabase, IReporting& sink,
                       utils::ConfigurationManager& configuration, dbc::EDbmsType dbms,
                       const dbc::ISqlStatementsHandler& statements, bool create, bool cloud)
{
    try
    {
        return createDatabase(sink, configuration, dbms, statements, create, cloud);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(sink, e);
    }
    catch (const std::runtime_error& e)
    {
        sink.logWithException(Error, e, "createDatabase failed");
    }
    return false;
}

// Only the MariaDB/MySQL back end ships the schema scripts that create and update the server's database: on
// any other kind the start would fail later, at the first statement or while connecting. It stops here
// instead, before anything connects, naming the setting (the configured text) or the command line's option
// that chose the kind.
void refuseDatabasesWithoutSchema(dbc::EDbmsType dbms, const std::optional<std::string>& configured)
{
    if (dbms == dbc::EDbmsType_MySQL)
        return;
    if (configured)
        throw std::runtime_error(fmt::format("Database.DBMS is {}, but this server runs on MariaDB or MySQL only: "
                                             "set Database.DBMS to {}",
                                             *configured, dbc::kDbmsNameMySql));
    throw std::runtime_error(fmt::format("The dbms option is {}, but this server runs on MariaDB or MySQL only: give "
                                         "--dbms {} or leave the option out",
                                         dbc::dbmsTypeName(dbms), dbc::kDbmsNameMySql));
}

}  // namespace

EssentialServerObjects::EssentialServerObjects(bool consoleMode, std::optional<std::filesystem::path> configFile,
                                               std::optional<dbc::EDbmsType> dbms, int databaseAction,
                                               EssentialServerSeams seams)
{
    // The first configuration knows only the INI file and the environment: the database that holds the
    // policy settings is not reachable before it has told us where the database is. The sink is made from
    // this configuration, so until then what it would log goes nowhere.
    m_configuration = std::make_unique<utils::ConfigurationManager>(DummyIReporting::instance(), configFile,
                                                                    utils::ConfigurationManager::Role::Server, nullptr,
                                                                    std::nullopt, seams.environment, seams.locations);
    m_reporting = application::createServerSink(*m_configuration, consoleMode);
    announceUnits(*m_configuration, *m_reporting, true);
    // How database work waits and refuses while the database is away (Database.Retry*, the listeners' time-outs).
    // Read before the first connection, which the policy settings below already need.
    dbc::configureOutagePolicy(*m_configuration, utils::defaultTimeSource());

    m_openSsl = std::make_unique<application::OpenSslProviderHandler>(seams.cryptoInit);

    const std::string configuredDbms = m_configuration->getWStringAtPath("Database.DBMS", "MySQL");
    m_dbms = dbms ? *dbms : dbc::parseDbmsType(configuredDbms);
    refuseDatabasesWithoutSchema(m_dbms, dbms ? std::nullopt : std::optional<std::string>(configuredDbms));

    const std::filesystem::path statementsRoot =
        m_configuration->getPathAtPath("Common.StatementsRoot", "FrontendQueries");
    m_statementsHandler = std::make_unique<dbc::SqlStatementsHandler>(m_dbms, statementsRoot);

    if (databaseAction != DatabaseActionNone)
    {
        const bool cloud = m_configuration->getBoolAtPath("Server.Cloud", false);
        EssentialServerSeams::CreateDatabase create = seams.createDatabase;
        if (!create)
        {
            create = [root = application::schemaRootBeside(statementsRoot)](
                         IReporting& sink, utils::ConfigurationManager& configuration, dbc::EDbmsType kind,
                         const dbc::ISqlStatementsHandler& statements, bool recreate, bool inCloud) {
                return application::createDatabase(sink, configuration, kind, statements, recreate, inCloud, root);
            };
        }
        if (!runDatabaseAction(create, *m_reporting, *m_configuration, m_dbms, *m_statementsHandler,
                               databaseAction == DatabaseActionCreate, cloud))
            throw std::runtime_error("Database update failed");
    }

    m_statementsStatistics = std::make_unique<dbc::StatementsStatisticsManager>(utils::defaultTimeSource());
    // Statistics, reporting and throttling as configured and, on MySQL, the slow statements monitor.
    m_connectionManager = dbc::assembleConnectionManager(
        *m_configuration, m_dbms, dbc::ConnectionManagerPurpose::Server, *m_reporting, m_statementsStatistics.get(),
        m_statementsHandler.get(), utils::defaultTimeSource());

    auto policyUnit = std::make_unique<dbc::IniDbConfigurationUnit>(*m_reporting, m_connectionManager.get(),
                                                                    m_statementsHandler.get());
    policyUnit->load();

    // The configuration everybody sees from now on; the first one goes.
    m_configuration = std::make_unique<utils::ConfigurationManager>(
        *m_reporting, configFile, utils::ConfigurationManager::Role::Server, std::move(policyUnit), std::nullopt,
        seams.environment, seams.locations);

    // The connections opened for the policy settings are rebuilt with the full configuration applied.
    dbc::attachConfiguration(*m_connectionManager, *m_configuration);

    announceUnits(*m_configuration, *m_reporting, false);

    m_configListener = std::make_shared<application::ServerConfigListener>(*m_reporting);
    m_configuration->addListener(m_configListener);

    // Code without a sink of its own (caught exceptions, broken invariants) logs here from now on; set last,
    // so that a constructor that throws leaves no sink behind.
    utils::setProcessReporting(m_reporting);
}

EssentialServerObjects::~EssentialServerObjects()
{
    utils::resetProcessReporting(m_reporting.get());
}

}  // namespace application
