#pragma once

#include <string>

#include "common/reporting/IReporting.h"
#include "platform/Syslog.h"

namespace utils
{

// Writes every line to the system log under the event source's name (the service's own sink).
class EventLogReporting : public IReporting
{
public:
    // source is the name the entries are filed under ("VqServerSvc"); syslog defaults to the system's.
    EventLogReporting(int threshold, std::string source, platform::ISyslog* syslog = nullptr);

    void setLevel(int level) override;
    void report(int level, const std::string& text) override;

private:
    std::string m_source;
    DebugReporter m_secondary{0};
    platform::ISyslog* m_syslog;
};

}  // namespace utils
