#include "db/mssql/OdbcDriverLibraryWrapper.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <odbcinst.h>

#include "db/mssql/MicrosoftSQLException.h"

namespace dbc::ms_sql
{
namespace
{

// Longest library path read for a driver, as on the registry of the driver manager's home system.
constexpr int kMaxDriverPath = 260;

template <typename F>
F lookUp(void* library, const char* name)
{
    dlerror();
    void* address = dlsym(library, name);
    if (address == nullptr)
    {
        // The loader's text belongs to the library's bookkeeping: copy it before the library goes.
        const char* error = dlerror();
        std::string message = error ? error : fmt::format("{}: symbol not found", name);
        dlclose(library);
        throw MicrosoftSQLException(message, {}, 0, {});
    }
    return reinterpret_cast<F>(address);
}

}  // namespace

std::optional<std::string> findOdbcDriverLibrary(const std::string& driverName)
{
    char path[kMaxDriverPath + 1] = {};
    const int length = SQLGetPrivateProfileString(driverName.c_str(), "Driver", "", path, sizeof(path), "ODBCINST.INI");
    if (length <= 0 || path[0] == '\0')
        return std::nullopt;
    return std::string(path);
}

OdbcDriverLibraryWrapper::OdbcDriverLibraryWrapper(const std::string& driverName, const OdbcDriverLocator& locate)
{
    const std::string key = fmt::format("SOFTWARE\\ODBC\\ODBCINST.INI\\{}", driverName);
    const std::optional<std::string> path = locate ? locate(driverName) : findOdbcDriverLibrary(driverName);
    if (!path || path->empty())
        throw MicrosoftSQLException(fmt::format("Cannot find ODBC driver library location in registry ({})", key), {},
                                    0, {});
    // A path without a slash would make the loader search the library path; the driver's location is a
    // file, relative to the current directory when it is not absolute.
    const std::string file = path->find('/') == std::string::npos ? "./" + *path : *path;
    m_library = dlopen(file.c_str(), RTLD_NOW);
    if (m_library == nullptr)
    {
        const char* error = dlerror();
        throw MicrosoftSQLException(fmt::format("Cannot load ODBC driver library for {} ({}). Error: {}", driverName,
                                                *path, error ? error : "unknown"),
                                    {}, 0, {});
    }
    m_init = lookUp<BcpInit>(m_library, "bcp_initA");
    m_columns = lookUp<BcpColumns>(m_library, "bcp_columns");
    m_colfmt = lookUp<BcpColfmt>(m_library, "bcp_colfmt");
    m_exec = lookUp<BcpExec>(m_library, "bcp_exec");
}

OdbcDriverLibraryWrapper::~OdbcDriverLibraryWrapper()
{
    if (m_library != nullptr)
        dlclose(m_library);
}

}  // namespace dbc::ms_sql
