#pragma once

#include <cstdint>
#include <string>

class IReporting;

namespace utils
{

class ITimeSource;

// Logs at Debug level how long its scope lasted: "{name}: {seconds}s".
class ScopedDurationLog
{
public:
    ScopedDurationLog(std::string name, IReporting& reporting, bool enabled, const ITimeSource& timeSource);
    ~ScopedDurationLog();
    ScopedDurationLog(const ScopedDurationLog&) = delete;
    ScopedDurationLog& operator=(const ScopedDurationLog&) = delete;

private:
    std::string m_name;
    IReporting& m_reporting;
    bool m_enabled;
    const ITimeSource& m_timeSource;
    std::int64_t m_start;
};

}  // namespace utils
