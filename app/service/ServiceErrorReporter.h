#pragma once

#include <cstdio>
#include <string>

namespace platform
{
class ISyslog;
}

namespace service
{

// Writes a failure of the service plumbing to the console and to the system log under the service's name.
class ServiceErrorReporter
{
public:
    // syslog null: the system's own log.
    explicit ServiceErrorReporter(std::FILE* console = stdout, platform::ISyslog* syslog = nullptr);

    // code -1 stands for the thread's last service error, 0 writes the message alone. Always false, so that
    // callers can return its result.
    bool report(const std::string& source, int code, const std::string& message);

    // "{message}. {error text} ({code})", or the message alone for code 0.
    static std::string formatError(int code, const std::string& message);

private:
    std::FILE* m_console;
    platform::ISyslog* m_syslog;
};

}  // namespace service
