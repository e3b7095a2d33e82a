#include "platform/Syslog.h"

#include <mutex>

#include <syslog.h>

namespace platform
{

void Syslog::write(const std::string& ident, Severity severity, const std::string& text)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // openlog keeps the pointer, so the ident lives in the locked section until closelog.
    ::openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
    ::syslog(severity == Severity::Error ? LOG_ERR : LOG_INFO, "%s", text.c_str());
    ::closelog();
}

Syslog& Syslog::instance()
{
    static Syslog syslog;
    return syslog;
}

}  // namespace platform
