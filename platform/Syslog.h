#pragma once

#include <string>

namespace platform
{

// Where the event-log sink writes: the system log, one entry per call.
class ISyslog
{
public:
    enum class Severity
    {
        Information,
        Error,
    };

    virtual ~ISyslog() = default;
    // ident: the source name the entry is filed under.
    virtual void write(const std::string& ident, Severity severity, const std::string& text) = 0;
};

// syslog(3) with the source name as ident, facility daemon. openlog/closelog are process-wide, so calls are
// serialised.
class Syslog : public ISyslog
{
public:
    void write(const std::string& ident, Severity severity, const std::string& text) override;
    static Syslog& instance();
};

}  // namespace platform
