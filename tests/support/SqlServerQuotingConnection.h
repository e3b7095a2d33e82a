/*
 * Stands in for a SQL Server connection where text is only composed. Quoting goes through the real
 * back end's static function, so the texts match its rules without a server, and the collation is
 * a value the test can set. Calls that would need a session throw, which makes a test fail loudly
 * if the code under test goes beyond composing text.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "db/Connection.h"
#include "db/mssql/ConnectionImpl.h"

namespace vqtest
{

// A connection that only quotes and names collations the way the SQL Server back end does, for code that
// writes SQL Server text without running it.
class SqlServerQuotingConnection : public dbc::Connection
{
public:
    std::string collation = "Latin1_General_CS_AS";
    // Counts the lookups, so a test can tell whether the code asks once or every time.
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
    std::uint32_t nestingDepth() override { unused(); }
    // Nothing is wrapped here, so the connection is its own innermost one.
    dbc::Connection* underlyingConnection() override { return this; }
    std::pair<bool, std::uint32_t> connectionId() override { return {false, 0}; }
    // Notifications and settings are accepted silently, since they ask for no result.
    void setOuterConnection(dbc::Connection*) override {}
    void onConfigChanged(utils::ConfigurationManager&) override {}
    void applyCacheSettings(bool, std::chrono::nanoseconds) override {}

private:
    // Being noreturn, it lets the overrides above that return values end without a return
    // statement.
    [[noreturn]] static void unused() { throw std::logic_error("only quoting is faked"); }
};

}  // namespace vqtest
