#include "app/service/ServiceErrorReporter.h"

#include <fmt/format.h>

#include "app/logging/ConsoleReporting.h"
#include "app/logging/EventLogReporting.h"
#include "platform/ServiceControl.h"

namespace service
{

ServiceErrorReporter::ServiceErrorReporter(std::FILE* console, platform::ISyslog* syslog)
    : m_console(console), m_syslog(syslog)
{
}

std::string ServiceErrorReporter::formatError(int code, const std::string& message)
{
    if (code == 0)
        return message;
    return fmt::format("{}. {} ({})", message, platform::serviceErrorText(code), code);
}

bool ServiceErrorReporter::report(const std::string& source, int code, const std::string& message)
{
    if (code == -1)
        code = platform::lastServiceError();
    std::string text = formatError(code, message);
    utils::ConsoleReporting console(0, false, false, m_console);
    console.report(Error, text);
    utils::EventLogReporting eventLog(0, source, m_syslog);
    eventLog.report(Error, text);
    return false;
}

}  // namespace service
