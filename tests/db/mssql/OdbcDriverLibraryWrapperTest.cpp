/*
 * Checks that a driver library is located, loaded and searched for its bulk-copy functions, and
 * what the exception says when one of these steps fails. Most tests inject a locator with a fixed
 * answer through at(), while failureOf() turns the expected exception into a value to inspect. The
 * last test passes an empty locator, which makes the wrapper look the driver up in odbcinst.ini.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "db/mssql/MicrosoftSQLException.h"
#include "db/mssql/OdbcDriverLibraryWrapper.h"

namespace
{

using dbc::ms_sql::MicrosoftSQLException;
using dbc::ms_sql::OdbcDriverLibraryWrapper;

// Ignores the driver name it is asked for; nullopt plays a driver that is not registered.
dbc::ms_sql::OdbcDriverLocator at(std::optional<std::string> path)
{
    return [path](const std::string&) { return path; };
}

template <typename F>
MicrosoftSQLException failureOf(F&& f)
{
    try
    {
        f();
    }
    catch (const MicrosoftSQLException& e)
    {
        return e;
    }
    // FAIL() would not compile here because it returns void from the enclosing function. The
    // placeholder exception only satisfies the return type.
    ADD_FAILURE() << "no exception";
    return MicrosoftSQLException("", "", 0, "");
}

TEST(OdbcDriverLibraryWrapper, BindsTheBulkCopyEntryPoints)
{
    OdbcDriverLibraryWrapper library("Stub", at(VQ_BCP_STUB));
    EXPECT_NE(library.bcpInit(), nullptr);
    EXPECT_NE(library.bcpColumns(), nullptr);
    EXPECT_NE(library.bcpColfmt(), nullptr);
    EXPECT_NE(library.bcpExec(), nullptr);
}

TEST(OdbcDriverLibraryWrapper, FailuresNameTheDriverAndCarryNoState)
{
    const auto missing = failureOf([] { OdbcDriverLibraryWrapper("Missing Driver", at(std::nullopt)); });
    EXPECT_EQ(missing.getMessage(),
              "Cannot find ODBC driver library location in registry (SOFTWARE\\ODBC\\ODBCINST.INI\\Missing Driver)");
    EXPECT_EQ(missing.getSqlState(), "");
    EXPECT_EQ(missing.getErrorCode(), 0);

    const auto unloadable = failureOf([] { OdbcDriverLibraryWrapper("D", at("/nonexistent/libdriver.so")); });
    // rfind with position 0 is a starts-with check; the rest of the message is the loader's own
    // error text, which is not pinned down.
    EXPECT_EQ(
        unloadable.getMessage().rfind("Cannot load ODBC driver library for D (/nonexistent/libdriver.so). Error: ", 0),
        0u)
        << unloadable.getMessage();
    EXPECT_FALSE(unloadable.isConnectionLost(true));

    // A real ODBC driver without the bulk-copy entry points.
    const auto noBcp =
        failureOf([] { OdbcDriverLibraryWrapper("MariaDB", at("/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so")); });
    EXPECT_NE(noBcp.getMessage().find("bcp_initA"), std::string::npos) << noBcp.getMessage();
}

TEST(OdbcDriverLibraryWrapper, DriverLocationComesFromOdbcinstIni)
{
    const auto dir = std::filesystem::temp_directory_path() / ("vq-odbcinst-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner scope closes the stream, so the file is flushed to disk before anything reads
        // it.
        std::ofstream ini(dir / "odbcinst.ini");
        ini << "[Stub Driver]\nDescription=bulk copy stand-in\nDriver=" << VQ_BCP_STUB << "\n";
    }
    const char* before = std::getenv("ODBCSYSINI");
    // Copied because setenv may invalidate the text that getenv returned; afterwards the pointer
    // only tells whether the variable was set.
    const std::string saved = before ? before : "";
    ::setenv("ODBCSYSINI", dir.c_str(), 1);

    EXPECT_EQ(dbc::ms_sql::findOdbcDriverLibrary("Stub Driver"), std::optional<std::string>(VQ_BCP_STUB));
    EXPECT_EQ(dbc::ms_sql::findOdbcDriverLibrary("Other Driver"), std::nullopt);
    EXPECT_NO_THROW(OdbcDriverLibraryWrapper("Stub Driver", {}));
    const auto missing = failureOf([] { OdbcDriverLibraryWrapper("Other Driver", {}); });
    EXPECT_NE(missing.getMessage().find("ODBCINST.INI\\Other Driver"), std::string::npos);

    // An unset variable is removed again rather than set to empty, which would be a different
    // state.
    if (before)
        ::setenv("ODBCSYSINI", saved.c_str(), 1);
    else
        ::unsetenv("ODBCSYSINI");
    std::filesystem::remove_all(dir);
}

}  // namespace
