#include "rules/matchers/PhaseTimer.h"

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"

namespace vqr
{

PhaseTimer::PhaseTimer(std::string_view name, IReporting& log, utils::ITimeSource& clock)
    : m_name(name), m_log(log), m_clock(clock), m_start(clock.steadyNow())
{
}

PhaseTimer::~PhaseTimer()
{
    if (!m_log.passes(ReportingLevel::Debug))
        return;
    try
    {
        const auto elapsed = std::chrono::duration_cast<utils::Ticks>(m_clock.steadyNow() - m_start);
        m_log.debug("{} took {}us", m_name, static_cast<double>(elapsed.count()) / 10.0);
    }
    catch (...)
    {
        // A log line that cannot be written must not turn the end of a pass into a failure.
    }
}

}  // namespace vqr
