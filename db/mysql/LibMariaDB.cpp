/*
 * Loads the client library, resolves each listed function by name, and keeps the library's global
 * state initialised while at least one instance exists. Construction goes from path to dlopen,
 * symbol lookup and the counted initialisation; destruction undoes the count and then releases the
 * handle. One mutex protects the counter and the test hook across instances.
 */
#include "db/mysql/LibMariaDB.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "db/mysql/MySQLException.h"

namespace dbc::my_sql
{
namespace
{

std::mutex g_libraryMutex;
int g_initialisedInstances = 0;
const char* g_missingForTest = nullptr;

// Only a relative path with a folder is changed: for a program /opt/app/server, lib/x.so becomes
// /opt/app/lib/x.so. If the program's own path cannot be read, the input is returned as it was.
std::string resolvePath(const std::string& libraryPath, bool searchSystemFolders)
{
    std::filesystem::path path(libraryPath);
    if (searchSystemFolders || path.is_absolute() || !path.has_parent_path())
        return libraryPath;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return libraryPath;
    return (exe.parent_path() / path).lexically_normal().string();
}

}  // namespace

void LibMariaDB::setMissingEntryPointForTest(const char* name)
{
    std::lock_guard lock(g_libraryMutex);
    g_missingForTest = name;
}

LibMariaDB::LibMariaDB(const std::string& libraryPath, bool searchSystemFolders)
{
    const std::string path = resolvePath(libraryPath, searchSystemFolders);
    // RTLD_NODELETE: the library keeps thread-specific data whose destructors run at thread exit, so
    // its code must stay mapped even after the last driver lets go of it.
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_handle)
    {
        const char* error = ::dlerror();
        throw MySQLException(fmt::format("Cannot load \"{}\". Error: {}", path, error ? error : ""));
    }
    // The hook is copied and the lock released before binding, because the mutex is not recursive
    // and is taken again below for the initialisation.
    std::unique_lock lock(g_libraryMutex);
    const char* missing = g_missingForTest;
    lock.unlock();
    try
    {
#define VQ_MARIADB_BIND(fn)                                                                                            \
    {                                                                                                                  \
        void* symbol = (missing && std::string_view(missing) == #fn) ? nullptr : ::dlsym(m_handle, #fn);               \
        if (!symbol)                                                                                                   \
            throw MySQLException(fmt::format("Cannot find \"{}\". Error: ", #fn));                                     \
        fn = reinterpret_cast<decltype(fn)>(symbol);                                                                   \
    }
        VQ_MARIADB_ENTRY_POINTS(VQ_MARIADB_BIND)
#undef VQ_MARIADB_BIND

        std::lock_guard initLock(g_libraryMutex);
        // The library's global state is shared by every instance in the process: initialise once and
        // end it only when the last instance goes.
        if (g_initialisedInstances == 0 && mysql_server_init(0, nullptr, nullptr) != 0)
            throw MySQLException("mysql_library_init failed");
        // Counted only once initialisation has succeeded. A constructor that throws earlier leaves
        // the count alone, which matches its destructor never running.
        ++g_initialisedInstances;
    }
    catch (...)
    {
        ::dlclose(m_handle);
        m_handle = nullptr;
        throw;
    }
}

LibMariaDB::~LibMariaDB()
{
    {
        std::lock_guard lock(g_libraryMutex);
        // Ending happens under the lock, so another instance cannot initialise the library while
        // it is being shut down.
        if (--g_initialisedInstances == 0)
            mysql_server_end();
    }
    ::dlclose(m_handle);
}

}  // namespace dbc::my_sql
