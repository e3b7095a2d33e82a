#include "db/mssql/Environment.h"

#include <sqlext.h>

#include "db/mssql/OdbcDiagnostics.h"

namespace dbc::ms_sql
{

Environment::Environment()
{
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_handle) == SQL_ERROR)
        throw MicrosoftSQLException("Initialization of MicrosoftSQL environment failed", {}, 0, {});
    try
    {
        checkResult(SQL_HANDLE_ENV, m_handle,
                    SQLSetEnvAttr(m_handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), {});
    }
    catch (...)
    {
        SQLFreeHandle(SQL_HANDLE_ENV, m_handle);
        throw;
    }
}

Environment::~Environment()
{
    SQLFreeHandle(SQL_HANDLE_ENV, m_handle);
}

}  // namespace dbc::ms_sql
