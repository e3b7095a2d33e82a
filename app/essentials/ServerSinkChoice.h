#pragma once

#include <memory>

class ConfigurationManager;
class IReporting;

// The server's logging sink for the mode. The console reads `Server.LogToFile` as a number and the
// service as a boolean, so "true" logs to a file in the service only and "1" in both.
std::shared_ptr<IReporting> createServerSink(const ConfigurationManager& configuration, bool consoleMode);

// `Server.LoggingLevel` as the console and event-log sinks start with: 0 to 4, anything else Info.
int initialServerLoggingLevel(const ConfigurationManager& configuration);
