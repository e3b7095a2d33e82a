/*
 * Keeps login session records in sixteen hash maps, each behind its own mutex, with the map picked
 * by the hash of the session UUID. An operation on one session takes that one lock and finishes
 * both its check and its change under it, so two calls on the same session cannot interleave.
 * Closing only sets a flag; records leave the maps in purge, once their expiry has passed. purge
 * and size lock the shards one after another, so their results do not describe a single moment of
 * the whole store.
 */
#include "web/auth/TokenSessions.h"

namespace web
{

TokenSessions::Shard& TokenSessions::shardOf(const SessionUuid& session)
{
    return m_shards[std::hash<SessionUuid>()(session) % kShards];
}

const TokenSessions::Shard& TokenSessions::shardOf(const SessionUuid& session) const
{
    return m_shards[std::hash<SessionUuid>()(session) % kShards];
}

bool TokenSessions::insertIfAbsent(const SessionUuid& session, Record record)
{
    Shard& shard = shardOf(session);
    std::lock_guard lock(shard.lock);
    // emplace leaves an existing record untouched, even a closed or expired one, and second is
    // then false.
    return shard.records.emplace(session, std::move(record)).second;
}

TokenSessions::RegisterOutcome TokenSessions::registerOrReplace(const SessionUuid& session, Record record)
{
    Shard& shard = shardOf(session);
    std::lock_guard lock(shard.lock);
    auto found = shard.records.find(session);
    if (found == shard.records.end())
    {
        shard.records.emplace(session, std::move(record));
        return RegisterOutcome::Inserted;
    }
    // Only the flag counts here, not the expiry: a closed record refuses until purge removes it,
    // while an expired open one is replaced.
    if (found->second.closed)
        return RegisterOutcome::RefusedClosed;
    found->second = std::move(record);
    return RegisterOutcome::Replaced;
}

std::optional<TokenSessions::Record> TokenSessions::find(const SessionUuid& session) const
{
    const Shard& shard = shardOf(session);
    std::lock_guard lock(shard.lock);
    auto found = shard.records.find(session);
    if (found == shard.records.end())
        return std::nullopt;
    // Copied under the lock. Closed and expired records are returned too.
    return found->second;
}

bool TokenSessions::setExpiry(const SessionUuid& session, std::optional<utils::TimePoint> expiresAt)
{
    Shard& shard = shardOf(session);
    std::lock_guard lock(shard.lock);
    auto found = shard.records.find(session);
    if (found == shard.records.end())
        return false;
    found->second.expiresAt = expiresAt;
    return true;
}

bool TokenSessions::extendTo(const SessionUuid& session, utils::TimePoint until)
{
    Shard& shard = shardOf(session);
    std::lock_guard lock(shard.lock);
    auto found = shard.records.find(session);
    if (found == shard.records.end())
        return false;
    // A session without an expiry stays endless. With an end of 100, until 90 changes nothing and
    // until 120 moves it to 120; both return true.
    if (found->second.expiresAt && until > *found->second.expiresAt)
        found->second.expiresAt = until;
    return true;
}

bool TokenSessions::isOpen(const SessionUuid& session, utils::TimePoint now) const
{
    const Shard& shard = shardOf(session);
    std::lock_guard lock(shard.lock);
    auto found = shard.records.find(session);
    // A session whose expiry equals now is still open, the same boundary purge uses.
    return found != shard.records.end() && !found->second.closed &&
           (!found->second.expiresAt || *found->second.expiresAt >= now);
}

bool TokenSessions::close(const SessionUuid& session)
{
    Shard& shard = shardOf(session);
    std::lock_guard lock(shard.lock);
    auto found = shard.records.find(session);
    if (found == shard.records.end() || found->second.closed)
        return false;
    found->second.closed = true;
    return true;
}

void TokenSessions::purge(utils::TimePoint now, const OnUserLeft& onUserLeft,
                          const std::function<void(const SessionUuid&)>& onDisposed)
{
    // Counted over all shards, because the sessions of one user can hash to different ones.
    std::unordered_map<UserUuid, std::size_t> liveSessions;
    for (Shard& shard : m_shards)
    {
        std::lock_guard lock(shard.lock);
        for (auto it = shard.records.begin(); it != shard.records.end();)
        {
            // The lookup creates a zero count even for an expired session, which is how a user
            // with no session left shows up below.
            std::size_t& live = liveSessions[it->second.user];
            if (!it->second.expiresAt || *it->second.expiresAt >= now)
            {
                ++live;
                ++it;
                continue;
            }
            // Runs under the shard's mutex and before the erase, since the argument refers to the
            // key in the map. The callback must not call back into this store.
            if (onDisposed)
                onDisposed(it->first);
            it = shard.records.erase(it);
        }
    }
    if (!onUserLeft)
        return;
    for (const auto& [user, live] : liveSessions)
        if (live == 0)
            onUserLeft(user);
}

std::size_t TokenSessions::size() const
{
    std::size_t total = 0;
    for (const Shard& shard : m_shards)
    {
        std::lock_guard lock(shard.lock);
        total += shard.records.size();
    }
    return total;
}

}  // namespace web
