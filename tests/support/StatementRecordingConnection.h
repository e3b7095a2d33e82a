/*
 * Records the text of each statement executed through createStatement, in order, and answers with
 * empty results. The statements are small objects that pass their requests back to the connection,
 * which holds the one shared list. Nesting is counted as numbers alone, and session settings are
 * accepted without effect, while prepared statements, bulk copies and last insert ids throw.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/Connection.h"
#include "db/Statement.h"

namespace vqtest
{

// A session for code that runs plain SQL text of its own (temporary tables, transactions) beside the
// data-access areas a test fakes: the texts are kept in order and nothing runs. Prepared statements are not
// faked: they belong to the areas. Keeps the transaction nesting depth as a real session does.
class StatementRecordingConnection : public dbc::Connection
{
public:
    // A copy made under the lock, so a test can walk it while other threads still add texts.
    std::vector<std::string> texts() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

    // The statement refers back to this connection, which must outlive it.
    dbc::StatementPtr createStatement() override { return std::make_unique<Recorder>(*this); }
    // Returns the depth before the change: two calls from the start give 0 and 1 and leave the
    // depth at 2.
    std::uint32_t beginNested() override { return m_depth++; }
    // Also returns the depth before the change: at depth 2 it gives 2 and leaves 1. At 0 it stays
    // there, as the unsigned count would otherwise wrap.
    std::uint32_t endNested() override { return m_depth == 0 ? 0 : m_depth--; }
    std::uint32_t nestingDepth() override { return m_depth; }
    // Nothing inside the text is escaped, so expected texts in a test must show it as it was
    // given.
    std::string quoteString(const std::string& text, char quote) override { return quote + text + quote; }
    bool hasOpenLiteral(std::string_view) override { return false; }
    std::string quoteIdentifier(const std::string& name) override { return "`" + name + "`"; }
    std::string getCaseSensitiveCollation() override { return "utf8mb4_bin"; }
    dbc::Connection* underlyingConnection() override { return this; }
    std::pair<bool, std::uint32_t> connectionId() override { return {false, 0}; }
    void setOuterConnection(dbc::Connection*) override {}
    void onConfigChanged(utils::ConfigurationManager&) override {}
    void applyCacheSettings(bool, std::chrono::nanoseconds) override {}
    void connect() override {}
    void setSchema(const std::string&) override {}
    void clearStatementCache() override {}

    dbc::PreparedStatementPtr prepareStatement(const dbc::SqlRequest&) override { unused(); }
    std::shared_ptr<dbc::PreparedStatement> prepareCachedStatement(const dbc::SqlRequest&) override { unused(); }
    std::int32_t bulkCopy(std::string_view, std::string_view, std::string_view) override { unused(); }
    bool lastInsertId64(std::uint64_t&) override { unused(); }
    bool lastInsertId32(std::uint32_t&) override { unused(); }

private:
    class Recorder : public dbc::Statement
    {
    public:
        explicit Recorder(StatementRecordingConnection& connection) : m_connection(connection) {}
        bool execute(const dbc::SqlRequest& request) override
        {
            m_connection.keep(request);
            return false;
        }
        std::uint64_t executeUpdate(const dbc::SqlRequest& request) override
        {
            m_connection.keep(request);
            return 0;
        }
        // There is no result set to read: the caller gets null and must cope with it.
        dbc::ResultSetPtr executeQuery(const dbc::SqlRequest& request) override
        {
            m_connection.keep(request);
            return nullptr;
        }

    private:
        StatementRecordingConnection& m_connection;
    };

    void keep(const dbc::SqlRequest& request)
    {
        std::lock_guard lock(m_mutex);
        // Only the text is kept, nothing else of the request.
        m_texts.push_back(request.text);
    }
    [[noreturn]] static void unused() { throw std::logic_error("prepared statements belong to the faked areas"); }

    // Guards the list of texts only; the depth is changed without it, so nesting calls belong to
    // one thread.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::uint32_t m_depth = 0;
};

}  // namespace vqtest
