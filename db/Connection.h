#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "db/PreparedStatement.h"
#include "db/PreparedStatementMemory.h"
#include "db/SqlRequest.h"
#include "db/Statement.h"

namespace utils
{
class ConfigurationManager;
}

namespace dbc
{

// One database session, used by one thread at a time (connectionId excepted).
class Connection
{
public:
    virtual ~Connection() = default;
    // Clears the statement cache, drops the session and opens a new one with the stored settings.
    virtual void connect() = 0;
    virtual void setSchema(const std::string& database) = 0;
    virtual PreparedStatementPtr prepareStatement(const SqlRequest& request) = 0;
    virtual std::shared_ptr<PreparedStatement> prepareCachedStatement(const SqlRequest& request) = 0;
    virtual void clearStatementCache() = 0;
    virtual StatementPtr createStatement() = 0;
    virtual std::string quoteString(const std::string& text, char quote) = 0;
    // True when the text ends inside a single-quoted literal.
    virtual bool hasOpenLiteral(std::string_view text) = 0;
    virtual std::string quoteIdentifier(const std::string& name) = 0;
    virtual std::string getCaseSensitiveCollation() = 0;
    virtual std::int32_t bulkCopy(std::string_view table, std::string_view dataFile, std::string_view columns) = 0;
    virtual bool lastInsertId64(std::uint64_t& value) = 0;
    virtual bool lastInsertId32(std::uint32_t& value) = 0;
    // Both return the nesting depth before their change.
    virtual std::uint32_t beginNested() = 0;
    virtual std::uint32_t endNested() = 0;
    // Above 0 while a transaction scope is open on the connection.
    virtual std::uint32_t nestingDepth() = 0;
    virtual Connection* underlyingConnection() = 0;
    // The server's id of this session; may be called from another thread.
    virtual std::pair<bool, std::uint32_t> connectionId() = 0;
    virtual void setOuterConnection(Connection* outer) = 0;
    // Rereads `PreparedStatementCache.Enabled` and `PreparedStatementCache.StatementLifetime`.
    virtual void onConfigChanged(utils::ConfigurationManager& configuration) = 0;
    // New prepared-statement cache settings; the cache is emptied when they change.
    virtual void applyCacheSettings(bool enabled, std::chrono::nanoseconds lifetime) = 0;
};

using ConnectionPtr = std::unique_ptr<Connection>;

}  // namespace dbc
