#include "corelib/runtime/TlsSessionCache.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace corelib
{

namespace
{

constexpr std::uint32_t kLongestReuseAge = 604800;

struct SessionSlots
{
    SSL_SESSION* first = nullptr;
    SSL_SESSION* second = nullptr;
};

std::mutex g_sessionMutex;
std::map<std::string, SessionSlots> g_sessions;
std::uint8_t g_insertions = 0;
std::uint32_t g_reuseAge = kLongestReuseAge;

bool sessionExpired(const SSL_SESSION* session, std::int64_t now)
{
    if (session == nullptr)
        return true;
    const std::int64_t lifetime = std::min<std::int64_t>(SSL_SESSION_get_timeout(session), g_reuseAge);
    return SSL_SESSION_get_time(session) + lifetime < now;
}

std::size_t purgeLocked(std::int64_t now)
{
    std::size_t removed = 0;
    for (auto it = g_sessions.begin(); it != g_sessions.end();)
    {
        SessionSlots& slots = it->second;
        if (slots.second != nullptr && sessionExpired(slots.second, now))
        {
            SSL_SESSION_free(slots.second);
            slots.second = nullptr;
        }
        if (sessionExpired(slots.first, now))
        {
            if (slots.first != nullptr)
                SSL_SESSION_free(slots.first);
            slots.first = slots.second;
            slots.second = nullptr;
        }
        if (slots.first == nullptr)
        {
            it = g_sessions.erase(it);
            ++removed;
        }
        else
            ++it;
    }
    return removed;
}

const char* hostNameOf(SSL* connection)
{
    return connection != nullptr ? SSL_get_servername(connection, TLSEXT_NAMETYPE_host_name) : nullptr;
}

}  // namespace

void sessionCacheLimitAge(std::uint32_t seconds)
{
    std::lock_guard lock(g_sessionMutex);
    g_reuseAge = std::min(seconds, kLongestReuseAge);
}

void sessionCacheClear()
{
    std::lock_guard lock(g_sessionMutex);
    for (auto& [host, slots] : g_sessions)
    {
        SSL_SESSION_free(slots.first);
        SSL_SESSION_free(slots.second);
    }
    g_sessions.clear();
}

int sessionCacheOnNewSession(SSL* connection, SSL_SESSION* session)
{
    // Called by OpenSSL: nothing may escape from here.
    if (session == nullptr)
        return 0;
    SSL_SESSION* copy = SSL_SESSION_dup(session);
    if (copy == nullptr)
        return 0;
    const char* host = hostNameOf(connection);
    if (SSL_SESSION_is_resumable(copy) != 1 || SSL_SESSION_get_timeout(copy) == 0 || host == nullptr || *host == '\0')
    {
        SSL_SESSION_free(copy);
        return 0;
    }
    try
    {
        std::lock_guard lock(g_sessionMutex);
        if (g_insertions++ == 255)
            purgeLocked(static_cast<std::int64_t>(std::time(nullptr)));
        auto [it, created] = g_sessions.try_emplace(host);
        SessionSlots& slots = it->second;
        if (created)
            slots.first = copy;
        else
        {
            if (slots.second != nullptr)
            {
                SSL_SESSION_free(slots.first);
                slots.first = slots.second;
                slots.second = nullptr;
            }
            slots.second = copy;
        }
    }
    catch (const std::bad_alloc&)
    {
        SSL_SESSION_free(copy);
    }
    return 0;
}

void sessionCacheOffer(SSL* connection)
{
    const char* host = hostNameOf(connection);
    if (host == nullptr || *host == '\0')
        return;
    const std::string name = host;
    while (true)
    {
        SSL_SESSION* taken = nullptr;
        {
            std::lock_guard lock(g_sessionMutex);
            const auto it = g_sessions.find(name);
            if (it == g_sessions.end())
                return;
            taken = it->second.first;
            it->second.first = it->second.second;
            it->second.second = nullptr;
            if (it->second.first == nullptr)
                g_sessions.erase(it);
        }
        if (!sessionExpired(taken, static_cast<std::int64_t>(std::time(nullptr))))
        {
            SSL_set_session(connection, taken);
            SSL_SESSION_free(taken);
            return;
        }
        SSL_SESSION_free(taken);
    }
}

std::size_t sessionCachePurge(std::int64_t now)
{
    std::lock_guard lock(g_sessionMutex);
    return purgeLocked(now);
}

std::size_t sessionCacheCount(const char* host)
{
    std::lock_guard lock(g_sessionMutex);
    const auto it = g_sessions.find(host != nullptr ? host : "");
    if (it == g_sessions.end())
        return 0;
    return (it->second.first != nullptr ? 1 : 0) + (it->second.second != nullptr ? 1 : 0);
}

}  // namespace corelib
