/*
 * Counts the running loads under a mutex and parks further ones on a condition variable while the
 * count is at the bound. Turn enters when built and leaves when destroyed, so an exception gives
 * the turn back too.
 */
#include "eventwriter/EventRowLoads.h"

#include <algorithm>

namespace eventwriter
{

EventRowLoads::EventRowLoads(unsigned limit) : m_limit(limit) {}

EventRowLoads& EventRowLoads::shared()
{
    static EventRowLoads loads;
    return loads;
}

unsigned EventRowLoads::defaultLimit(unsigned processors)
{
    return std::clamp(processors, 2u, 12u);
}

void EventRowLoads::setLimit(unsigned limit)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_limit == limit)
            return;
        m_limit = limit;
    }
    // A raised or zero limit can admit several waiters, so all of them recheck. Lowering it from 4
    // to 2 with four active stops none, but three must leave before another enters.
    m_freed.notify_all();
}

unsigned EventRowLoads::limit() const
{
    std::lock_guard lock(m_mutex);
    return m_limit;
}

unsigned EventRowLoads::active() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

unsigned EventRowLoads::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void EventRowLoads::enter()
{
    std::unique_lock lock(m_mutex);
    const auto free = [this] { return m_limit == 0 || m_active < m_limit; };
    if (!free())
    {
        ++m_waiting;
        m_freed.wait(lock, free);
        --m_waiting;
    }
    ++m_active;
}

void EventRowLoads::leave() noexcept
{
    {
        std::lock_guard lock(m_mutex);
        --m_active;
    }
    m_freed.notify_one();
}

EventRowLoads::Turn::Turn(EventRowLoads& loads) : m_loads(loads)
{
    m_loads.enter();
}

EventRowLoads::Turn::~Turn()
{
    m_loads.leave();
}

}  // namespace eventwriter
