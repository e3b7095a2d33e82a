/*
 * Passes each line to the system log whatever its level, with Error as the lowest level filed as
 * an error, then to m_secondary if that reporter's own threshold, kept in step by setLevel, admits
 * it.
 */
#include "app/logging/EventLogReporting.h"

namespace utils
{

EventLogReporting::EventLogReporting(int threshold, std::string source, platform::ISyslog* syslog)
    : IReporting(threshold), m_source(std::move(source)), m_syslog(syslog ? syslog : &platform::Syslog::instance())
{
}

void EventLogReporting::setLevel(int level)
{
    IReporting::setLevel(level);
    m_secondary.setLevel(level);
}

void EventLogReporting::report(int level, const std::string& text)
{
    m_syslog->write(
        m_source, level < Error ? platform::ISyslog::Severity::Information : platform::ISyslog::Severity::Error, text);
    if (m_secondary.passes(level))
        m_secondary.report(level, text);
}

}  // namespace utils
