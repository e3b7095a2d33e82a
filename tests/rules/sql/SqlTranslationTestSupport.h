#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/Connection.h"
#include "db/mssql/ConnectionImpl.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlMacros.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/ISqlTranslationContext.h"

namespace sqltest
{

// A connection that only quotes and names collations the way the SQL Server back end does; the
// translation never runs a statement.
class SqlServerQuotingConnection : public dbc::Connection
{
public:
    std::string collation = "Latin1_General_CS_AS";
    int collationQueries = 0;

    std::string quoteString(const std::string& text, char quote) override
    {
        return dbc::ms_sql::ConnectionImpl::quoteStringText(text, quote);
    }
    std::string getCaseSensitiveCollation() override
    {
        ++collationQueries;
        return collation;
    }

    void connect() override { unused(); }
    void setSchema(const std::string&) override { unused(); }
    dbc::PreparedStatementPtr prepareStatement(const dbc::SqlRequest&) override { unused(); }
    std::shared_ptr<dbc::PreparedStatement> prepareCachedStatement(const dbc::SqlRequest&) override { unused(); }
    void clearStatementCache() override { unused(); }
    dbc::StatementPtr createStatement() override { unused(); }
    bool hasOpenLiteral(std::string_view) override { unused(); }
    std::string quoteIdentifier(const std::string&) override { unused(); }
    std::int32_t bulkCopy(std::string_view, std::string_view, std::string_view) override { unused(); }
    bool lastInsertId64(std::uint64_t&) override { unused(); }
    bool lastInsertId32(std::uint32_t&) override { unused(); }
    std::uint32_t beginNested() override { unused(); }
    std::uint32_t endNested() override { unused(); }
    dbc::Connection* underlyingConnection() override { return this; }
    std::pair<bool, std::uint32_t> connectionId() override { return {false, 0}; }
    void setOuterConnection(dbc::Connection*) override {}
    void onConfigChanged(utils::ConfigurationManager&) override {}
    void applyCacheSettings(bool, std::chrono::nanoseconds) override {}

private:
    [[noreturn]] static void unused() { throw std::logic_error("not used by the SQL translation"); }
};

// The translation context over a catalogue and a connection; macros expand through the catalogue.
class TestSqlContext : public rules::ISqlTranslationContext
{
public:
    TestSqlContext(const ISqlStatementsHandler& catalogue, dbc::Connection& connection)
        : m_catalogue(catalogue), m_connection(connection)
    {
    }

    const ISqlStatementsHandler& statementsHandler() const override { return m_catalogue; }
    dbc::Connection& connection() const override { return m_connection; }
    std::string expandMacros(std::string_view text) const override { return dbc::expandSqlMacros(text, m_catalogue); }
    std::uint32_t rootGroupId() const override { return 1; }
    std::int32_t maxProcessDepth() const override { return 2000; }
    std::string_view namePrefix() const override { return "test"; }
    void setMode(std::int32_t mode) override { m_mode = mode; }
    std::int32_t mode() const override { return m_mode; }
    void setConditionScope(std::int32_t scope) override { m_scope = scope; }
    std::int32_t conditionScope() const override { return m_scope; }
    std::string clientColumn() const override { return "events.client"; }

private:
    const ISqlStatementsHandler& m_catalogue;
    dbc::Connection& m_connection;
    std::int32_t m_mode = 0;
    std::int32_t m_scope = 0;
};

// The message of the refusal that `call` raises, or "(accepted)".
template <typename Call>
std::string refusal(Call&& call)
{
    try
    {
        call();
    }
    catch (const rules::UnsupportedRuleSyntax& error)
    {
        return error.what();
    }
    return "(accepted)";
}

}  // namespace sqltest
