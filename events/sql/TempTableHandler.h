#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "db/SqlRequest.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace sql_common
{

// Owns the use of one temporary table of a connection: when it ends the table is emptied (not
// dropped), so the next user on the same connection finds it ready. It must end on the thread that
// created it, since the table belongs to that thread's connection.
class TempTableHandler
{
public:
    TempTableHandler(IReporting& reporting, dbc::Connection& connection, std::string tableName, dbc::SqlRequest cleanup,
                     bool created);
    // Clean-up failures are logged (when there is a sink) and swallowed.
    ~TempTableHandler();
    TempTableHandler(const TempTableHandler&) = delete;
    TempTableHandler& operator=(const TempTableHandler&) = delete;

    const std::string& tableName() const noexcept { return m_tableName; }

private:
    IReporting& m_reporting;
    dbc::Connection& m_connection;
    std::string m_tableName;
    dbc::SqlRequest m_cleanup;
    bool m_created;
};

// Creates the temporary table when the connection does not have it yet. With decorate, the name gets
// the dialect's temporary-table form first. The name must be a plain identifier (std::invalid_argument
// otherwise); database errors reach the caller.
std::unique_ptr<TempTableHandler> createTempTable(IReporting& reporting, std::string_view columnDefinitions,
                                                  const dbc::ISqlStatementsHandler& statements,
                                                  std::string_view tableName, dbc::Connection& connection,
                                                  bool decorate);

}  // namespace sql_common
