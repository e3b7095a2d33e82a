#include "db/mssql/ConnectionWrapper.h"

#include <sqlext.h>

#include "db/mssql/OdbcDiagnostics.h"

namespace dbc::ms_sql
{
namespace
{

// The SQL Server driver's switch that makes the bulk-copy entry points usable on a connection.
constexpr SQLINTEGER kBulkCopyAttribute = 1219;

}  // namespace

ConnectionWrapper::ConnectionWrapper(EnvironmentPtr environment) : m_environment(std::move(environment))
{
    checkResult(SQL_HANDLE_ENV, m_environment->handle(),
                SQLAllocHandle(SQL_HANDLE_DBC, m_environment->handle(), &m_handle), {});
    SQLSetConnectAttr(m_handle, kBulkCopyAttribute, reinterpret_cast<SQLPOINTER>(1), SQL_IS_INTEGER);
}

ConnectionWrapper::~ConnectionWrapper()
{
    if (m_handle == SQL_NULL_HDBC)
        return;
    if (m_connected)
        SQLDisconnect(m_handle);
    SQLFreeHandle(SQL_HANDLE_DBC, m_handle);
}

}  // namespace dbc::ms_sql
