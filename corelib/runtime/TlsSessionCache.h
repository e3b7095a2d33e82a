#pragma once

#include <cstddef>
#include <cstdint>

struct ssl_st;
struct ssl_session_st;

namespace corelib
{

// The TLS client sessions the runtime keeps itself (OpenSSL's own client cache is off): per server host name
// the two most recent resumable sessions, each handed out at most once, and none past its lifetime (the
// smaller of its own time-out and the longest reuse age). Shared by the connections of every thread.

// The longest reuse age: the smaller of the seconds and seven days.
void sessionCacheLimitAge(std::uint32_t seconds);
// Frees every cached session.
void sessionCacheClear();
// Gives a new connection a cached session of its host name, when one is still fresh.
void sessionCacheOffer(ssl_st* connection);
// The new-session callback of the layer's contexts; OpenSSL keeps its own reference, the cache a copy.
int sessionCacheOnNewSession(ssl_st* connection, ssl_session_st* session);
// Drops what expired by `now` (seconds since 1970); the number of host entries removed.
std::size_t sessionCachePurge(std::int64_t now);
// Sessions held for a host, for the owner's checks.
std::size_t sessionCacheCount(const char* host);

}  // namespace corelib
