/*
 * Picks one sink from the mode and Server.LogToFile: with the setting absent, a console run writes
 * to the terminal and a service run to a file. The file sink receives the configuration itself,
 * while the other two get a starting level already brought into range.
 */
#include "app/essentials/ServerSinkChoice.h"

#include "app/logging/ConsoleReporting.h"
#include "app/logging/EventLogReporting.h"
#include "app/logging/FileLogReporting.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"

namespace application
{

int initialServerLoggingLevel(const utils::ConfigurationManager& configuration)
{
    // The default 5 lies above Persistent, so a missing setting ends as Info on the next line,
    // just as -1 or 9 does.
    const int level = configuration.getIntAtPath("Server.LoggingLevel", 5);
    return (level >= Debug && level <= Persistent) ? level : Info;
}

std::shared_ptr<IReporting> createServerSink(const utils::ConfigurationManager& configuration, bool consoleMode)
{
    if (consoleMode)
    {
        if (configuration.getIntAtPath("Server.LogToFile", 0) != 0)
            return std::make_shared<utils::FileLogReporting>(&configuration, "Server");
        return std::make_shared<utils::ConsoleReporting>(initialServerLoggingLevel(configuration),
                                                         configuration.getBoolAtPath("Server.LogTimestamp", false),
                                                         configuration.getBoolAtPath("Server.LogLevel", false));
    }
    if (configuration.getBoolAtPath("Server.LogToFile", true))
        return std::make_shared<utils::FileLogReporting>(&configuration, "Server");
    return std::make_shared<utils::EventLogReporting>(initialServerLoggingLevel(configuration), "VqServerSvc");
}

}  // namespace application
