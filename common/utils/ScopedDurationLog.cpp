#include "common/utils/ScopedDurationLog.h"

#include <utility>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"

namespace utils
{

ScopedDurationLog::ScopedDurationLog(std::string name, IReporting& reporting, bool enabled,
                                     const ITimeSource& timeSource)
    : m_name(std::move(name)),
      m_reporting(reporting),
      m_enabled(enabled),
      m_timeSource(timeSource),
      m_start(m_timeSource.now().time_since_epoch().count())
{
}

ScopedDurationLog::~ScopedDurationLog()
{
    if (!m_enabled || !m_reporting.passes(Debug))
        return;
    try
    {
        const double seconds = static_cast<double>(m_timeSource.now().time_since_epoch().count() - m_start) /
                               static_cast<double>(kTicksPerSecond);
        m_reporting.log(Debug, "{}: {}s", m_name, seconds);
    }
    catch (...)
    {
        // A destructor must not throw; a lost timing line is harmless.
    }
}

}  // namespace utils
