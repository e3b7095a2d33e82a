#pragma once

#include <any>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "web/grid/SessionKey.h"

namespace web
{

// Values the web console's back end reuses between requests of one console session: the query sessions
// of the grid lists and small per-session facts. One instance per server, shared by every request thread.
// The cache never refreshes a value: writers overwrite, invalidateAll marks everything stale and each
// reader decides whether stale is good enough. Entries nobody touched for longer than the expiry period
// are dropped by the next put.
class SessionDataCache
{
public:
    SessionDataCache(utils::Ticks expiry, utils::ITimeSource& time);

    SessionDataCache(const SessionDataCache&) = delete;
    SessionDataCache& operator=(const SessionDataCache&) = delete;

    // The stored value, or an empty one when the session or key is unknown, or the entry is stale and
    // stale values are not accepted. A returned entry counts as used now.
    std::any get(const SessionKey& session, const std::string& key, bool acceptStale);
    // Drops expired entries first, then stores the value fresh. True when the session had no entries.
    bool put(const SessionKey& session, const std::string& key, std::any value);
    // Marks every entry of every session stale; values and access times stay.
    void invalidateAll();

private:
    struct Entry
    {
        std::any value;
        bool stale = false;
        utils::TimePoint lastAccess;
    };
    using Entries = std::unordered_map<std::string, Entry>;

    void purge(utils::TimePoint now);

    const utils::Ticks m_expiry;
    utils::ITimeSource& m_time;
    std::mutex m_mutex;
    std::unordered_map<SessionKey, Entries, SessionKeyHash> m_sessions;
};

}  // namespace web
