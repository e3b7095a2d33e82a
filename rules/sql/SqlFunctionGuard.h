#pragma once

#include <memory>

#include "db/SqlRequest.h"

class IReporting;

namespace dbc
{
class Connection;
}

namespace rules
{

// Drops a helper function of the database when it goes. Failures are logged, never thrown: the
// guard ends inside destructors.
class SqlFunctionGuard
{
public:
    SqlFunctionGuard(IReporting& reporting, std::shared_ptr<dbc::Connection> connection, dbc::SqlRequest drop);
    ~SqlFunctionGuard();
    SqlFunctionGuard(const SqlFunctionGuard&) = delete;
    SqlFunctionGuard& operator=(const SqlFunctionGuard&) = delete;

private:
    IReporting& m_reporting;
    std::shared_ptr<dbc::Connection> m_connection;
    dbc::SqlRequest m_drop;
};

}  // namespace rules
