/*
 * Serves prepared statements from a cache that is built on the first cached request and dropped
 * whenever something it was built from changes. The cache holds a reference to the preparing
 * connection and a copy of the lifetime, so a new outer connection or new settings must discard it
 * rather than adjust it. While caching is off, each request prepares a fresh statement, still
 * through the outer connection if one is set.
 */
#include "db/ConnectionWithPreparedStatementCache.h"

#include "common/utils/ITimeSource.h"
#include "db/statements/ConnectionSettingsLoader.h"
#include "db/statements/ESqlStatement.h"

namespace dbc
{

ConnectionWithPreparedStatementCache::ConnectionWithPreparedStatementCache(utils::ITimeSource& time)
    : m_timeSource([&time] {
          return std::chrono::duration_cast<std::chrono::nanoseconds>(time.steadyNow().time_since_epoch()).count();
      })
{
}

std::shared_ptr<PreparedStatement>
ConnectionWithPreparedStatementCache::prepareCachedStatement(const SqlRequest& request)
{
    if (!m_cacheEnabled)
        return preparingConnection().prepareStatement(request);
    if (!m_cache)
        m_cache = std::make_unique<PreparedStatementCache>(static_cast<std::size_t>(kSqlStatementCount),
                                                           preparingConnection(), m_lifetime, m_timeSource);
    return m_cache->get(request);
}

void ConnectionWithPreparedStatementCache::clearStatementCache()
{
    m_cache.reset();
}

void ConnectionWithPreparedStatementCache::setOuterConnection(Connection* outer)
{
    m_outer = outer;
    clearStatementCache();
}

void ConnectionWithPreparedStatementCache::onConfigChanged(utils::ConfigurationManager& configuration)
{
    applyPreparedStatementCacheSettings(*this, configuration);
}

void ConnectionWithPreparedStatementCache::applyCacheSettings(bool enabled, std::chrono::nanoseconds lifetime)
{
    // A new lifetime is ignored while caching stays off: going from 300 s to 60 s returns here and
    // keeps 300. Nothing is lost, because switching caching on later passes this test and stores
    // the lifetime given then.
    if (enabled == m_cacheEnabled && (!enabled || lifetime == m_lifetime))
        return;
    m_cacheEnabled = enabled;
    m_lifetime = lifetime;
    clearStatementCache();
}

}  // namespace dbc
