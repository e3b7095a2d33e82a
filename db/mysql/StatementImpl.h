#pragma once

#include "db/Statement.h"
#include "db/mysql/ConnectionWrapper.h"

class IReporting;

namespace dbc::my_sql
{

// Plain SQL text on the handle that was current when the statement was made.
class StatementImpl : public Statement
{
public:
    StatementImpl(LibMariaDBPtr library, ConnectionWrapperPtr connection, IReporting& sink);

    bool execute(const SqlRequest& request) override;
    std::uint64_t executeUpdate(const SqlRequest& request) override;
    ResultSetPtr executeQuery(const SqlRequest& request) override;

private:
    void executeWorker(const SqlRequest& request);
    // Reads and frees every result still pending, so the handle is ready for the next command.
    void discardPendingResults(const SqlRequest& request);

    LibMariaDBPtr m_library;
    ConnectionWrapperPtr m_connection;
    IReporting& m_sink;
};

}  // namespace dbc::my_sql
