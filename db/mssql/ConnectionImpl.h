#pragma once

#include "db/ConnectionSettings.h"
#include "db/ConnectionWithPreparedStatementCache.h"
#include "db/mssql/ConnectionWrapper.h"
#include "db/mssql/Environment.h"
#include "db/mssql/OdbcDriverLibraryWrapper.h"

namespace dbc::ms_sql
{

// A Microsoft SQL Server session over ODBC. Open from its creation; connect replaces the session.
class ConnectionImpl : public ConnectionWithPreparedStatementCache, public ConnectionWithTransactionControl
{
public:
    ConnectionImpl(EnvironmentPtr environment, OdbcDriverLibraryWrapperPtr library, const ConnectionSettings& settings,
                   utils::ITimeSource& time);
    ~ConnectionImpl() override;

    void connect() override;
    void setSchema(const std::string& database) override;
    PreparedStatementPtr prepareStatement(const SqlRequest& request) override;
    StatementPtr createStatement() override;
    std::string quoteString(const std::string& text, char quote) override;
    bool hasOpenLiteral(std::string_view text) override;
    std::string quoteIdentifier(const std::string& name) override;
    std::string getCaseSensitiveCollation() override;
    std::int32_t bulkCopy(std::string_view table, std::string_view dataFile, std::string_view columns) override;
    bool lastInsertId64(std::uint64_t& value) override;
    bool lastInsertId32(std::uint32_t& value) override;
    Connection* underlyingConnection() override { return this; }
    std::pair<bool, std::uint32_t> connectionId() override { return {false, 0}; }

    static std::string quoteStringText(const std::string& text, char quote);
    static bool hasOpenLiteralText(std::string_view text);

private:
    void openSession();
    void runUpdate(const std::string& text);

    EnvironmentPtr m_environment;
    OdbcDriverLibraryWrapperPtr m_library;
    ConnectionSettings m_settings;
    ConnectionWrapperPtr m_session;
};

}  // namespace dbc::ms_sql
