/*
 * Holds the states in a map keyed by computer and kind of component, handing each one out for a
 * run and taking it back afterwards. A run calls takeState first, then either storeState to keep
 * the result or discardState to drop the entry. No timer is involved: expired states are removed
 * from within storeState, at most once per cleanup period. The mutex guards the map and the time
 * of the last cleanup.
 */
#include "events/ingestion/ClientStateManager.h"

#include <cmath>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "events/ingestion/IState.h"
#include "events/ingestion/IStatefulComponentBase.h"

namespace events
{

namespace
{

// Hours as whole minutes: 0.5 gives 30 minutes, anything under a minute gives zero.
utils::Ticks hoursSetting(const utils::ConfigurationManager& configuration, std::string_view path, double defaultHours)
{
    // The fraction of a minute is cut off, not rounded: 0.99 hours is 59.4 minutes and gives 59.
    const double hours = configuration.getDouble(path, defaultHours);
    const auto minutes = static_cast<std::int32_t>(std::trunc(hours * 60));
    return utils::Ticks(static_cast<std::int64_t>(minutes) * utils::kTicksPerMinute);
}

}  // namespace

ClientStateManager::ClientStateManager(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                       utils::ITimeSource& time)
    : m_reporting(reporting), m_time(time)
{
    m_stateLifeTime = hoursSetting(configuration, "Server.StateManagerStateLifeTimeHours", 24);
    m_cleanupPeriod = hoursSetting(configuration, "Server.StateManagerCleanupPeriodHours", 1);
    m_lastCleanup = m_time.now();
    // Only reported; both values are used as configured.
    if (m_stateLifeTime < m_cleanupPeriod)
        m_reporting.error("ClientStateManager: stateLifeTime should not be shorter than cleanupPeriod");
}

void ClientStateManager::takeState(std::int32_t clientId, IStatefulComponentBase& component)
{
    std::shared_ptr<IState> state;
    {
        std::lock_guard lock(m_mutex);
        // Moving out leaves a null pointer under the key, and the lookup creates such an entry
        // when there was none. The component hears nothing in that case and keeps the state it
        // has.
        state = std::move(m_states[{clientId, component.stateKind()}]);
    }
    if (state)
        component.setState(std::move(state));
}

void ClientStateManager::storeState(std::int32_t clientId, IStatefulComponentBase& component)
{
    const utils::TimePoint now = m_time.now();
    std::shared_ptr<IState> state;
    {
        std::lock_guard lock(m_mutex);
        // Cleaning up before the insertion means the state being stored now is not judged by the
        // age it had before this run.
        if (now - m_lastCleanup > m_cleanupPeriod)
        {
            cleanup(now);
            m_lastCleanup = now;
        }
        state = component.getState();
        // A component without a state leaves the map as it is, including the empty entry from
        // takeState.
        if (!state)
            return;
        m_states[{clientId, component.stateKind()}] = state;
    }
    // Only the run that has just stored the state uses it: its runs never overlap.
    state->lastAccess = now;
    if (now - state->lastMaintenance > m_cleanupPeriod)
    {
        state->maintain();
        state->lastMaintenance = now;
    }
}

void ClientStateManager::discardState(std::int32_t clientId, IStatefulComponentBase& component)
{
    std::lock_guard lock(m_mutex);
    m_states.erase({clientId, component.stateKind()});
}

std::size_t ClientStateManager::size() const
{
    std::lock_guard lock(m_mutex);
    return m_states.size();
}

// The caller must hold m_mutex, as the map is changed here without locking.
void ClientStateManager::cleanup(utils::TimePoint now)
{
    const bool collect = m_reporting.passes(Debug) && m_reporting.level() == Debug;
    std::string ids;
    std::size_t removed = 0;
    for (auto it = m_states.begin(); it != m_states.end();)
    {
        // Empty entries are passed over, having no access time to compare. With a lifetime of 24
        // hours, a state last stored exactly 24 hours ago still stays.
        if (it->second && now - it->second->lastAccess > m_stateLifeTime)
        {
            if (collect)
            {
                ids += ids.empty() ? "Client ids are: " : ", ";
                ids += std::to_string(static_cast<std::uint32_t>(it->first.first));
            }
            ++removed;
            it = m_states.erase(it);
        }
        else
        {
            ++it;
        }
    }
    if (collect)
        m_reporting.debug("ClientStateManager cleanup completed. {} states removed. {}", removed, ids);
}

}  // namespace events
