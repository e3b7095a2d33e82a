#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/localization/Language.h"
#include "common/utils/Ticks.h"
#include "web/auth/Token.h"

namespace web
{

// The open login sessions of a token provider, by session UUID. Every operation on one record is
// atomic and locks only the shard that holds it, so requests of different sessions do not wait for
// each other; the purge walks shard by shard while requests go on.
class TokenSessions
{
public:
    using UserUuid = jwt::Token::UserUuid;
    using SessionUuid = jwt::Token::SessionUuid;
    using OnUserLeft = std::function<void(const UserUuid&)>;

    struct Record
    {
        UserUuid user;
        // Empty: the session never expires.
        std::optional<utils::TimePoint> expiresAt;
        Localization::Language language = Localization::EN_US;
        std::string userName;
        // A closed session stays until it expires, so that its tokens cannot register it again.
        bool closed = false;
    };

    enum class RegisterOutcome
    {
        Inserted,
        Replaced,
        RefusedClosed,
    };

    // Inserts unless the session exists; true when inserted.
    bool insertIfAbsent(const SessionUuid& session, Record record);
    // Inserts, or replaces an open record; a closed one stays and is refused.
    RegisterOutcome registerOrReplace(const SessionUuid& session, Record record);
    std::optional<Record> find(const SessionUuid& session) const;
    // Sets the expiry; false when there is no such session.
    bool setExpiry(const SessionUuid& session, std::optional<utils::TimePoint> expiresAt);
    // Moves an expiring session's end up to `until` when that is later; false when there is no session.
    bool extendTo(const SessionUuid& session, utils::TimePoint until);
    // The session exists, is not closed and has not expired at `now`.
    bool isOpen(const SessionUuid& session, utils::TimePoint now) const;
    // True when the session was open before this call.
    bool close(const SessionUuid& session);
    // Removes every session that expired before `now`, closed or not; onDisposed hears of each, and
    // onUserLeft of every user none of whose sessions met in the walk is left.
    void purge(utils::TimePoint now, const OnUserLeft& onUserLeft,
               const std::function<void(const SessionUuid&)>& onDisposed);
    std::size_t size() const;

private:
    static constexpr std::size_t kShards = 16;
    struct Shard
    {
        mutable std::mutex lock;
        std::unordered_map<SessionUuid, Record> records;
    };
    Shard& shardOf(const SessionUuid& session);
    const Shard& shardOf(const SessionUuid& session) const;

    std::array<Shard, kShards> m_shards;
};

}  // namespace web
