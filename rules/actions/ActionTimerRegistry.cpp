#include "rules/actions/ActionTimerRegistry.h"

#include <mutex>

namespace rules
{

ActionTimerState ActionTimerRegistry::take(std::int32_t computerId)
{
    std::unique_lock lock(m_mutex);
    auto found = m_states.find(computerId);
    if (found == m_states.end())
        return {};
    ActionTimerState state = std::move(found->second);
    m_states.erase(found);
    return state;
}

void ActionTimerRegistry::giveBack(std::int32_t computerId, ActionTimerState state)
{
    if (state.empty())
        return;
    std::unique_lock lock(m_mutex);
    m_states.try_emplace(computerId, std::move(state));
}

std::size_t ActionTimerRegistry::computerCount() const
{
    std::unique_lock lock(m_mutex);
    return m_states.size();
}

}  // namespace rules
