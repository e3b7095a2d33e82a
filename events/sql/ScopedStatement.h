#pragma once

#include "db/SqlRequest.h"

class IReporting;

namespace dbc
{
class Connection;
}

namespace sql_common
{

// Runs a clean-up statement (such as dropping a created function) when it goes out of scope; a
// failure is logged (when there is a sink) and swallowed.
class ScopedStatement
{
public:
    ScopedStatement(IReporting& reporting, dbc::Connection& connection, dbc::SqlRequest statement)
        : m_reporting(reporting), m_connection(connection), m_statement(std::move(statement))
    {
    }
    ~ScopedStatement();
    ScopedStatement(const ScopedStatement&) = delete;
    ScopedStatement& operator=(const ScopedStatement&) = delete;

private:
    IReporting& m_reporting;
    dbc::Connection& m_connection;
    dbc::SqlRequest m_statement;
};

}  // namespace sql_common
