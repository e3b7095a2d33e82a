#include "web/grid/SessionDataCache.h"

#include <utility>

namespace web
{

SessionDataCache::SessionDataCache(utils::Ticks expiry, utils::ITimeSource& time) : m_expiry(expiry), m_time(time) {}

std::any SessionDataCache::get(const SessionKey& session, const std::string& key, bool acceptStale)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(session);
    if (found == m_sessions.end())
        return {};
    const auto entry = found->second.find(key);
    if (entry == found->second.end() || (entry->second.stale && !acceptStale))
        return {};
    entry->second.lastAccess = m_time.now();
    return entry->second.value;
}

bool SessionDataCache::put(const SessionKey& session, const std::string& key, std::any value)
{
    std::lock_guard lock(m_mutex);
    const utils::TimePoint now = m_time.now();
    purge(now);
    auto [entries, created] = m_sessions.try_emplace(session);
    Entry& entry = entries->second[key];
    entry.value = std::move(value);
    entry.stale = false;
    entry.lastAccess = now;
    return created;
}

void SessionDataCache::invalidateAll()
{
    std::lock_guard lock(m_mutex);
    for (auto& [session, entries] : m_sessions)
        for (auto& [key, entry] : entries)
            entry.stale = true;
}

void SessionDataCache::purge(utils::TimePoint now)
{
    const utils::TimePoint limit = now - m_expiry;
    for (auto session = m_sessions.begin(); session != m_sessions.end();)
    {
        std::erase_if(session->second, [limit](const auto& item) { return item.second.lastAccess < limit; });
        if (session->second.empty())
            session = m_sessions.erase(session);
        else
            ++session;
    }
}

}  // namespace web
