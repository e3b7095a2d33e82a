#pragma once

#include "db/Statement.h"
#include "db/mssql/StatementWrapper.h"

namespace dbc::ms_sql
{

// Plain SQL text on one session, over a statement handle of its own.
class StatementImpl : public Statement
{
public:
    explicit StatementImpl(const ConnectionWrapperPtr& session);

    bool execute(const SqlRequest& request) override;
    std::uint64_t executeUpdate(const SqlRequest& request) override;
    ResultSetPtr executeQuery(const SqlRequest& request) override;

    // The row count of the last result, after every result of the handle was walked; -1 when none had one.
    static std::int64_t drainRowCounts(StatementWrapper& statement, const std::string& text);
    // Moves to the first result with columns: true when there is one.
    static bool findResultWithColumns(StatementWrapper& statement, const std::string& text);

private:
    void executeText(const SqlRequest& request);

    StatementWrapperPtr m_statement;
};

}  // namespace dbc::ms_sql
