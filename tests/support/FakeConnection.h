#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/SqlRequest.h"
#include "db/Statement.h"
#include "db/mysql/ConnectionImpl.h"

namespace vqtest
{

// A MySQL session without a server, for the code that writes its own SQL and decides on what comes back: it
// records every plain statement (how it was run, its number and text) and answers it from the test's
// functions, which may throw the database's errors. Literals and identifiers follow MySQL's rules. Prepared
// statements, quoted strings (the client library escapes them), bulk copies and nesting are refused: the callers
// it stands in for use none.
class FakeConnection : public dbc::Connection
{
public:
    enum class Run
    {
        Execute,
        Update,
        Query
    };
    struct Statement
    {
        Run run;
        ESqlStatement id;
        std::string text;
    };

    // The answers; by default a command has no rows, an update changes nothing and a query returns no result.
    std::function<bool(const Statement&)> onExecute = [](const Statement&) { return false; };
    std::function<std::uint64_t(const Statement&)> onUpdate = [](const Statement&) { return std::uint64_t{0}; };
    std::function<dbc::ResultSetPtr(const Statement&)> onQuery = [](const Statement&) { return nullptr; };

    std::vector<Statement> statements() const
    {
        std::lock_guard lock(m_mutex);
        return m_statements;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> list;
        for (const auto& statement : statements())
            list.push_back(statement.text);
        return list;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_statements.clear();
    }
    int connects() const
    {
        std::lock_guard lock(m_mutex);
        return m_connects;
    }

    void connect() override
    {
        std::lock_guard lock(m_mutex);
        ++m_connects;
    }
    void setSchema(const std::string&) override {}
    dbc::PreparedStatementPtr prepareStatement(const dbc::SqlRequest&) override { refuse("prepareStatement"); }
    std::shared_ptr<dbc::PreparedStatement> prepareCachedStatement(const dbc::SqlRequest&) override
    {
        refuse("prepareCachedStatement");
    }
    void clearStatementCache() override {}
    dbc::StatementPtr createStatement() override { return std::make_unique<FakeStatement>(*this); }
    std::string quoteString(const std::string&, char) override { refuse("quoteString"); }
    bool hasOpenLiteral(std::string_view text) override
    {
        return dbc::my_sql::ConnectionImpl::hasOpenLiteralText(text);
    }
    std::string quoteIdentifier(const std::string& name) override
    {
        return dbc::my_sql::ConnectionImpl::quoteIdentifierText(name);
    }
    std::string getCaseSensitiveCollation() override { return "utf8mb4_bin"; }
    std::int32_t bulkCopy(std::string_view, std::string_view, std::string_view) override { refuse("bulkCopy"); }
    bool lastInsertId64(std::uint64_t&) override { return false; }
    bool lastInsertId32(std::uint32_t&) override { return false; }
    std::uint32_t beginNested() override { refuse("beginNested"); }
    std::uint32_t endNested() override { refuse("endNested"); }
    std::uint32_t nestingDepth() override { return 0; }
    dbc::Connection* underlyingConnection() override { return this; }
    std::pair<bool, std::uint32_t> connectionId() override { return {false, 0}; }
    void setOuterConnection(dbc::Connection*) override {}
    void onConfigChanged(utils::ConfigurationManager&) override {}
    void applyCacheSettings(bool, std::chrono::nanoseconds) override {}

private:
    class FakeStatement : public dbc::Statement
    {
    public:
        explicit FakeStatement(FakeConnection& connection) : m_connection(connection) {}
        bool execute(const dbc::SqlRequest& request) override
        {
            return m_connection.onExecute(m_connection.record(Run::Execute, request));
        }
        std::uint64_t executeUpdate(const dbc::SqlRequest& request) override
        {
            return m_connection.onUpdate(m_connection.record(Run::Update, request));
        }
        dbc::ResultSetPtr executeQuery(const dbc::SqlRequest& request) override
        {
            return m_connection.onQuery(m_connection.record(Run::Query, request));
        }

    private:
        FakeConnection& m_connection;
    };

    Statement record(Run run, const dbc::SqlRequest& request)
    {
        Statement statement{run, request.statement(), request.text};
        std::lock_guard lock(m_mutex);
        m_statements.push_back(statement);
        return statement;
    }
    [[noreturn]] static void refuse(const char* operation)
    {
        throw std::logic_error(std::string("the fake connection has no ") + operation);
    }

    mutable std::mutex m_mutex;
    std::vector<Statement> m_statements;
    int m_connects = 0;
};

}  // namespace vqtest
