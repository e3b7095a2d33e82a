/*
 * Declares the MySQL session: connect builds a fresh client handle and sets up the session, and
 * statements made afterwards share that handle. Call connect before anything that talks to the
 * server, since m_wrapper is empty until then.
 */
#pragma once

#include <mutex>

#include "db/ConnectionSettings.h"
#include "db/ConnectionWithPreparedStatementCache.h"
#include "db/mysql/ConnectionWrapper.h"

class IReporting;

namespace dbc::my_sql
{

// A MySQL or MariaDB session over the client library.
class ConnectionImpl : public ConnectionWithPreparedStatementCache, public ConnectionWithTransactionControl
{
public:
    ConnectionImpl(LibMariaDBPtr library, const ConnectionSettings& settings, IReporting& sink,
                   utils::ITimeSource& time);
    ~ConnectionImpl() override;

    void connect() override;
    void setSchema(const std::string& database) override;
    // When the server answers error 1461, raises its prepared statement limit by 1000 and tries
    // once more; a second failure reaches the caller.
    PreparedStatementPtr prepareStatement(const SqlRequest& request) override;
    StatementPtr createStatement() override;
    std::string quoteString(const std::string& text, char quote) override;
    bool hasOpenLiteral(std::string_view text) override;
    std::string quoteIdentifier(const std::string& name) override;
    std::string getCaseSensitiveCollation() override;
    std::int32_t bulkCopy(std::string_view table, std::string_view dataFile, std::string_view columns) override;
    bool lastInsertId64(std::uint64_t& value) override;
    bool lastInsertId32(std::uint32_t& value) override;
    Connection* underlyingConnection() override;
    std::pair<bool, std::uint32_t> connectionId() override;

    // Backslashes toggle an escape: in 'a\'b the second quote is skipped, so the literal counts as
    // open.
    static bool hasOpenLiteralText(std::string_view text);
    static std::string quoteIdentifierText(const std::string& name);

private:
    void runSessionStatement(const std::string& text);

    LibMariaDBPtr m_library;
    ConnectionWrapperPtr m_wrapper;
    // A private copy; setSchema updates its database, so a later connect selects that one again.
    ConnectionSettings m_settings;
    // Guards m_connected and m_serverConnectionId, letting connectionId run on another thread
    // during connect.
    std::mutex m_idMutex;
    bool m_connected = false;
    std::uint32_t m_serverConnectionId = 0;
    IReporting& m_sink;
};

}  // namespace dbc::my_sql
