/*
 * Runs bulkCopy on a connection from the session fixture and compares the text log of a stub
 * library with the expected bulk-copy calls. The stub is reset before each test, and again inside
 * a test to switch between accepting and failing. Loads with a column list first seed the shared
 * BulkColumnPositions instance, so that bulkCopy finds the positions there.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "OdbcSessionFixture.h"
#include "db/mssql/BulkColumnPositions.h"
#include "db/mssql/MicrosoftSQLException.h"

namespace
{

// The stand-in driver library records the calls it receives.
struct BcpStub
{
    BcpStub()
    {
        // Opening a library that is already loaded in the process yields the same instance, so the
        // log read here is the one the connection's calls write to.
        handle = dlopen(VQ_BCP_STUB, RTLD_NOW);
        log = reinterpret_cast<const char* (*)()>(dlsym(handle, "bcpStubLog"));
        reset = reinterpret_cast<void (*)(int)>(dlsym(handle, "bcpStubReset"));
    }
    ~BcpStub() { dlclose(handle); }
    void* handle;
    const char* (*log)();
    // The tests pass 0 for normal behaviour and 1 to make a load fail before exec.
    void (*reset)(int);
};

class OdbcBulkCopyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { session = std::make_unique<vqtest::OdbcSession>("odbcbcp"); }
    static void TearDownTestSuite() { session.reset(); }

    void SetUp() override
    {
        connection = session->connect();
        stub.reset(0);
        file = std::filesystem::temp_directory_path() / ("vq-bcp-" + std::to_string(::getpid()) + ".dat");
        // The length is explicit because the literal contains zero bytes; without it the string
        // would end after the first byte.
        std::ofstream(file, std::ios::binary) << std::string("\x01\x00\x00\x00\x02\x00", 6);
    }
    void TearDown() override { std::filesystem::remove(file); }

    static std::unique_ptr<vqtest::OdbcSession> session;
    dbc::ConnectionPtr connection;
    BcpStub stub;
    std::filesystem::path file;
};

std::unique_ptr<vqtest::OdbcSession> OdbcBulkCopyTest::session;

TEST_F(OdbcBulkCopyTest, WholeTableLoadNeedsNoColumnFormats)
{
    EXPECT_EQ(connection->bulkCopy("dbo.Events", file.string(), ""), 6);
    EXPECT_EQ(std::string(stub.log()), "init dbo.Events " + file.string() + " (none) 1 handle\nexec\n");
}

TEST_F(OdbcBulkCopyTest, ColumnListMapsFileColumnsToTablePositions)
{
    // Positions come from the server's catalogue; seed them as it would answer.
    const auto catalogue = [](const std::string&, const std::string&, const std::string& column) {
        return column == "Id" ? 1 : column == "Name" ? 2 : column == "Created" ? 4 : -1;
    };
    // The list text is part of the cache key, so the seed must match the later bulkCopy argument
    // exactly, including the blank after the comma.
    dbc::ms_sql::BulkColumnPositions::instance().positions("Processes", "Created, Id", catalogue);

    EXPECT_EQ(connection->bulkCopy("Processes", file.string(), "Created, Id"), 6);
    // In a colfmt line the first number is the file column and the last the table position:
    // Created comes first in the list and maps to 4, Id comes second and maps to 1.
    EXPECT_EQ(std::string(stub.log()), "init Processes " + file.string() +
                                           " (none) 1 handle\n"
                                           "columns 2\n"
                                           "colfmt 1 0 -10 -10 noterm 0 4\n"
                                           "colfmt 2 0 -10 -10 noterm 0 1\n"
                                           "exec\n");
}

TEST_F(OdbcBulkCopyTest, RejectedCallsFail)
{
    // Every named column gets 1, so only the empty piece can cause the rejection.
    const auto catalogue = [](const std::string&, const std::string&, const std::string&) { return 1; };
    dbc::ms_sql::BulkColumnPositions::instance().positions("Modules", "Id,,Hash", catalogue);
    // The empty piece has position -1, which the driver rejects.
    EXPECT_THROW(connection->bulkCopy("Modules", file.string(), "Id,,Hash"), dbc::ms_sql::MicrosoftSQLException);
    EXPECT_NE(std::string(stub.log()).find("colfmt 2 0 -10 -10 noterm 0 -1"), std::string::npos);

    stub.reset(1);
    EXPECT_THROW(connection->bulkCopy("Modules", file.string(), ""), dbc::ms_sql::MicrosoftSQLException);
    EXPECT_EQ(std::string(stub.log()).find("exec"), std::string::npos);

    // Back to normal behaviour, so that the missing data file is the only reason left to fail.
    stub.reset(0);
    EXPECT_THROW(connection->bulkCopy("Modules", "/nonexistent/file.dat", ""), dbc::ms_sql::MicrosoftSQLException);
}

}  // namespace
