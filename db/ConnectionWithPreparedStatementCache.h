#pragma once

#include <chrono>
#include <memory>

#include "db/Connection.h"
#include "db/PreparedStatementCache.h"

namespace utils
{
class ITimeSource;
}

namespace dbc
{

// The statement cache and the outer-connection link shared by both back ends.
class ConnectionWithPreparedStatementCache : public virtual Connection
{
public:
    // `time` ages the cached statements; it must outlive the connection.
    explicit ConnectionWithPreparedStatementCache(utils::ITimeSource& time);

    std::shared_ptr<PreparedStatement> prepareCachedStatement(const SqlRequest& request) override;
    void clearStatementCache() override;
    void setOuterConnection(Connection* outer) override;
    void onConfigChanged(utils::ConfigurationManager& configuration) override;
    void applyCacheSettings(bool enabled, std::chrono::nanoseconds lifetime) override;

    bool cacheEnabled() const noexcept { return m_cacheEnabled; }

protected:
    Connection& preparingConnection() { return m_outer ? *m_outer : static_cast<Connection&>(*this); }

private:
    Connection* m_outer = nullptr;
    bool m_cacheEnabled = false;
    std::chrono::nanoseconds m_lifetime = std::chrono::seconds(300);
    std::unique_ptr<PreparedStatementCache> m_cache;
    PreparedStatementCache::TimeSource m_timeSource;
};

// The transaction nesting depth of a connection.
class ConnectionWithTransactionControl : public virtual Connection
{
public:
    std::uint32_t beginNested() override { return m_depth++; }
    std::uint32_t endNested() override { return m_depth--; }
    std::uint32_t nestingDepth() override { return m_depth; }

private:
    std::uint32_t m_depth = 0;
};

}  // namespace dbc
