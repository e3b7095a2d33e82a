#pragma once

#include <memory>

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace application
{

// The server's logging sink for the mode. The console reads `Server.LogToFile` as a number and the
// service as a boolean, so "true" logs to a file in the service only and "1" in both.
std::shared_ptr<IReporting> createServerSink(const utils::ConfigurationManager& configuration, bool consoleMode);

// `Server.LoggingLevel` as the console and event-log sinks start with: 0 to 4, anything else Info.
int initialServerLoggingLevel(const utils::ConfigurationManager& configuration);

}  // namespace application
