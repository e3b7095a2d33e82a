#pragma once

#include <sql.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dbc::ms_sql
{

// Where a named ODBC driver's library lives; empty when the driver is not registered.
using OdbcDriverLocator = std::function<std::optional<std::string>(const std::string& driverName)>;

// The "Driver" path of the driver's section in the driver manager's odbcinst.ini (ODBCSYSINI and
// ODBCINSTINI choose the file, as for the driver manager itself).
std::optional<std::string> findOdbcDriverLibrary(const std::string& driverName);

// The SQL Server driver's bulk-copy entry points, which the driver manager does not offer, bound by
// name from the driver's own library. One per driver, shared by its connections; the library stays
// loaded while the wrapper lives.
class OdbcDriverLibraryWrapper
{
public:
    using BcpInit = RETCODE (*)(SQLHDBC, const char* table, const char* dataFile, const char* errorFile, int direction);
    using BcpColumns = RETCODE (*)(SQLHDBC, int count);
    using BcpColfmt = RETCODE (*)(SQLHDBC, int fileColumn, unsigned char userDataType, int indicatorLength,
                                  int userDataLength, const unsigned char* terminator, int terminatorLength,
                                  int serverColumn);
    using BcpExec = RETCODE (*)(SQLHDBC, int* rowsCopied);

    OdbcDriverLibraryWrapper(const std::string& driverName, const OdbcDriverLocator& locate);
    ~OdbcDriverLibraryWrapper();
    OdbcDriverLibraryWrapper(const OdbcDriverLibraryWrapper&) = delete;
    OdbcDriverLibraryWrapper& operator=(const OdbcDriverLibraryWrapper&) = delete;

    BcpInit bcpInit() const noexcept { return m_init; }
    BcpColumns bcpColumns() const noexcept { return m_columns; }
    BcpColfmt bcpColfmt() const noexcept { return m_colfmt; }
    BcpExec bcpExec() const noexcept { return m_exec; }

private:
    void* m_library = nullptr;
    BcpInit m_init = nullptr;
    BcpColumns m_columns = nullptr;
    BcpColfmt m_colfmt = nullptr;
    BcpExec m_exec = nullptr;
};

using OdbcDriverLibraryWrapperPtr = std::shared_ptr<OdbcDriverLibraryWrapper>;

}  // namespace dbc::ms_sql
