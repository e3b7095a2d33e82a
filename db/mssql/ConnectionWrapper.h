#pragma once

#include <sql.h>

#include <memory>

#include "db/mssql/Environment.h"

namespace dbc::ms_sql
{

// One ODBC connection handle with bulk copy switched on; disconnected and freed with its last owner
// (the connection and every statement and result set made on the session).
class ConnectionWrapper
{
public:
    explicit ConnectionWrapper(EnvironmentPtr environment);
    ~ConnectionWrapper();
    ConnectionWrapper(const ConnectionWrapper&) = delete;
    ConnectionWrapper& operator=(const ConnectionWrapper&) = delete;

    SQLHDBC handle() const noexcept { return m_handle; }
    // Set once the driver accepted the connection string.
    void markConnected() noexcept { m_connected = true; }

private:
    EnvironmentPtr m_environment;
    SQLHDBC m_handle = SQL_NULL_HDBC;
    bool m_connected = false;
};

using ConnectionWrapperPtr = std::shared_ptr<ConnectionWrapper>;

}  // namespace dbc::ms_sql
