#pragma once

#include <string_view>

#include "db/SqlRequest.h"
#include "db/statements/SqlIdentifier.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace da
{

// A temporary table of the connection for one data-access call: created when the connection lacks it,
// emptied before use (an attempt that lost its connection half-way may have left rows) and emptied again
// when the call ends, whatever happened. The name gets the dialect's temporary-table form; it must be a
// plain identifier (std::invalid_argument otherwise). Database errors of the set-up reach the caller;
// those of the final emptying are logged.
class CallTempTable
{
public:
    CallTempTable(IReporting& reporting, dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                  std::string_view name, std::string_view columns);
    ~CallTempTable();

    CallTempTable(const CallTempTable&) = delete;
    CallTempTable& operator=(const CallTempTable&) = delete;

    const dbc::SqlIdentifier& table() const noexcept { return m_table; }

private:
    IReporting& m_reporting;
    dbc::Connection& m_connection;
    dbc::SqlIdentifier m_table;
    dbc::SqlRequest m_cleanup;
};

}  // namespace da
