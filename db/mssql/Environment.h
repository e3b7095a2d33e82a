#pragma once

#include <sql.h>

#include <memory>

namespace dbc::ms_sql
{

// The ODBC environment handle (ODBC 3 behaviour), freed when its last owner goes.
class Environment
{
public:
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    SQLHENV handle() const noexcept { return m_handle; }

private:
    SQLHENV m_handle = SQL_NULL_HENV;
};

using EnvironmentPtr = std::shared_ptr<Environment>;

}  // namespace dbc::ms_sql
