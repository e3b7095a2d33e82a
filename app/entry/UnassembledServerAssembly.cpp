#include "app/entry/UnassembledServerAssembly.h"

#include <stdexcept>

#include "app/logging/ConsoleReporting.h"
#include "app/logging/EventLogReporting.h"
#include "app/logging/FileLogReporting.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "db/statements/ConnectionSettingsLoader.h"

namespace entry
{

namespace
{

class BasicServerObjects : public service::IServerObjects
{
public:
    BasicServerObjects(std::unique_ptr<ConfigurationManager> configuration, std::shared_ptr<IReporting> reporting)
        : m_reporting(std::move(reporting)), m_configuration(std::move(configuration))
    {
    }
    std::shared_ptr<IReporting> reporting() const override { return m_reporting; }
    ConfigurationManager& configuration() const override { return *m_configuration; }

private:
    // The sink outlives the configuration, which logs through it.
    std::shared_ptr<IReporting> m_reporting;
    std::unique_ptr<ConfigurationManager> m_configuration;
};

int thresholdOf(const ConfigurationManager& configuration)
{
    int level = configuration.getIntAtPath("Server.LoggingLevel", 5);
    return (level >= 0 && level <= 4) ? level : 1;
}

std::shared_ptr<IReporting> createSink(const ConfigurationManager& configuration, bool consoleMode)
{
    // The console reads the switch as a number and the service as a boolean, so "true" means a file for the
    // service only, while "1" means a file in both.
    if (consoleMode) {
        if (configuration.getIntAtPath("Server.LogToFile", 0) != 0)
            return std::make_shared<utils::FileLogReporting>(&configuration, "Server");
        return std::make_shared<utils::ConsoleReporting>(thresholdOf(configuration),
                                                         configuration.getBoolAtPath("Server.LogTimestamp", false),
                                                         configuration.getBoolAtPath("Server.LogLevel", false));
    }
    if (configuration.getBoolAtPath("Server.LogToFile", true))
        return std::make_shared<utils::FileLogReporting>(&configuration, "Server");
    return std::make_shared<utils::EventLogReporting>(thresholdOf(configuration), "VqServerSvc");
}

}  // namespace

service::ServerObjectsPtr UnassembledServerAssembly::buildEssentials(const service::EssentialsRequest& request)
{
    auto configuration = std::make_unique<ConfigurationManager>(nullptr, request.configFile,
                                                                ConfigurationManager::Role::Server);
    std::shared_ptr<IReporting> reporting = createSink(*configuration, request.consoleMode);
    auto objects = std::make_shared<BasicServerObjects>(std::move(configuration), reporting);

    if (!request.dbms)
        parseDbmsType(objects->configuration().getWStringAtPath("Database.DBMS", "MySQL"));

    if (request.databaseAction != service::DatabaseActionNone) {
        reporting->logWithException(Error, std::runtime_error("the database layer is not part of this program yet"),
                                    "createDatabase failed");
        throw std::runtime_error("Database update failed");
    }
    return objects;
}

service::ApplicationCreation UnassembledServerAssembly::createApplication(const service::ServerObjectsPtr&,
                                                                          const service::ApplicationFlags&)
{
    throw std::logic_error("The application is not assembled yet");
}

std::unique_ptr<service::IStandbyServer> UnassembledServerAssembly::createStandbyServer(
    const service::ServerObjectsPtr&, std::string_view)
{
    return nullptr;
}

}  // namespace entry
