#pragma once

#include <cstdint>

class IReporting;

namespace dbc
{

class ISqlStatementsHandler;

}  // namespace dbc

namespace dbc
{

class Connection;

// A transaction on one connection for one attempt of some work. Scopes nest: only the outermost one
// starts and ends the transaction, so an inner scope never commits its caller's work half-way.
// Set `committed` (or call commit) when the work has succeeded; a scope that ends without it rolls back.
class SqlTransaction
{
public:
    SqlTransaction(const ISqlStatementsHandler& statements, Connection& connection, IReporting& sink);
    // Commits when `committed` is set and no exception is unwinding, and throws when COMMIT fails, so
    // that the retry policy runs the work again. A failing ROLLBACK is logged (at Debug when the session is
    // gone) and swallowed.
    ~SqlTransaction() noexcept(false);
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    // Commits now (outermost scope) and throws when COMMIT fails.
    void commit();
    bool isOutermost() const noexcept { return m_depth == 0; }

    bool committed = false;

private:
    void run(int which);

    const ISqlStatementsHandler& m_statements;
    Connection& m_connection;
    IReporting& m_sink;
    std::uint32_t m_depth;
    int m_uncaught;
    bool m_finished = false;
};

}  // namespace dbc
