#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RecordedOptions.h"
#include "db/SQLException.h"
#include "db/mysql/ConnectionImpl.h"
#include "db/mysql/DriverImpl.h"
#include "db/mysql/MySQLException.h"
#include "support/PrivateMariaDb.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"

namespace
{

// A private MariaDB for what must not touch the shared test server: TLS (its certificate signed by a CA
// made for the test, and a second CA that did not sign it) and global limits.
class MySqlPrivateServerTest : public ::testing::Test
{
protected:
    // Started by the first test rather than the suite set-up, whose failures would only skip the tests.
    static void startServer()
    {
        certificates = std::make_unique<vqtest::TempDir>("vq-tls-db", vqtest::TempDir::memoryParent());
        dir = certificates->path();
        const std::string d = dir.string();
        const std::string openssl =
            "cd " + d +
            " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=vq-test-ca -keyout ca.key -out ca.pem"
            " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=vq-other-ca -keyout other.key -out "
            "other.pem"
            " && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr"
            " && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext"
            " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext "
            "-out server.pem";
        ASSERT_EQ(std::system((openssl + " >/dev/null 2>&1").c_str()), 0) << "openssl failed";
        server = std::make_unique<vqtest::PrivateMariaDb>(std::vector<std::string>{}, "127.0.0.1",
                                                          std::vector<std::string>{"--ssl-ca=" + d + "/ca.pem",
                                                                                   "--ssl-cert=" + d + "/server.pem",
                                                                                   "--ssl-key=" + d + "/server.key"});
        ASSERT_TRUE(server->installed()) << "mariadb-install-db failed";
        // A port picked free can be taken before the server binds it, and a loaded machine can be slow:
        // start again on another port when the server ends during start-up.
        ready =
            server->startOnAFreePort(3) && server->execute("CREATE USER IF NOT EXISTS 'tls'@'%' IDENTIFIED BY 'tls-pw';"
                                                           " GRANT ALL ON *.* TO 'tls'@'%'");
        if (!ready)
        {
            const std::string text = server->errorLog();
            FAIL() << "private MariaDB did not start:\n" << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
        }
    }

    void SetUp() override
    {
        if (!started)
        {
            started = true;
            startServer();
        }
        ASSERT_TRUE(ready) << "the private MariaDB did not start";
    }

    static void TearDownTestSuite()
    {
        server.reset();
        certificates.reset();
    }

    // Runs SQL as the server's root over its socket; false when the client fails.
    static bool rootSql(const std::string& sql) { return server->execute(sql); }

    dbc::ConnectionSettings settings(const std::string& ca)
    {
        dbc::ConnectionSettings s;
        s.host = "127.0.0.1";
        s.port = server->port();
        s.user = "tls";
        s.password = "tls-pw";
        s.useSsl = true;
        if (!ca.empty())
            s.sslCa = (dir / ca).string();
        return s;
    }

    // The test's CA, the other CA and the server's certificate.
    static inline std::unique_ptr<vqtest::TempDir> certificates;
    static inline std::filesystem::path dir;
    static inline std::unique_ptr<vqtest::PrivateMariaDb> server;
    static inline bool ready = false;
    static inline bool started = false;
    vqtest::RecordingReporter reporter;
};

TEST_F(MySqlPrivateServerTest, TrustedCaConnectsEncrypted)
{
    dbc::my_sql::DriverImpl driver;
    auto c = driver.createConnection(settings("ca.pem"), reporter, vqtest::realTime());
    auto rs = c->createStatement()->executeQuery(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
    ASSERT_TRUE(rs->next());
    EXPECT_FALSE(rs->getString(1).empty());
}

TEST_F(MySqlPrivateServerTest, ServerSignedByAnotherCaIsRefused)
{
    dbc::my_sql::DriverImpl driver;
    try
    {
        driver.createConnection(settings("other.pem"), reporter, vqtest::realTime());
        FAIL() << "connected to a server the configured CA did not sign";
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_NE(e.getErrorCode(), 0) << e.what();
    }
}

TEST_F(MySqlPrivateServerTest, PreparedStatementLimitIsRaisedOncePerPrepare)
{
    dbc::my_sql::DriverImpl driver;
    auto settingsNoTls = settings("ca.pem");
    auto holder = driver.createConnection(settingsNoTls, reporter, vqtest::realTime());
    auto preparer = driver.createConnection(settingsNoTls, reporter, vqtest::realTime());
    auto run = [&](dbc::Connection& c, const std::string& sql) {
        c.createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
    };
    auto limit = [&] {
        auto rs = holder->createStatement()->executeQuery(
            dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT @@global.max_prepared_stmt_count"));
        rs->next();
        return rs->getUInt64(0);
    };
    run(*holder, "SET GLOBAL max_prepared_stmt_count = 2000");
    std::vector<dbc::PreparedStatementPtr> held;
    for (int i = 0; i < 1001; ++i)
        held.push_back(holder->prepareStatement(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT 1")));

    // At the limit: raised by 1000 once, and the statement is prepared.
    run(*holder, "SET GLOBAL max_prepared_stmt_count = 1001");
    EXPECT_NO_THROW(preparer->prepareStatement(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT 2")));
    EXPECT_EQ(limit(), 2001u);

    // Still full after one raise: the error reaches the caller and the limit grows no further.
    run(*holder, "SET GLOBAL max_prepared_stmt_count = 1");
    try
    {
        preparer->prepareStatement(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT 3"));
        FAIL() << "prepared beyond the limit";
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_EQ(e.getErrorCode(), 1461);
    }
    EXPECT_EQ(limit(), 1001u);
    held.clear();
    run(*holder, "SET GLOBAL max_prepared_stmt_count = 16382");
}

// Without a CA of our own the server must chain to the machine's roots: one signed by a CA made for the
// test is refused, as the link would otherwise be encrypted to whoever answers.
TEST_F(MySqlPrivateServerTest, TlsWithoutAConfiguredCaTrustsOnlyTheSystemRoots)
{
    vqtest::RecordedOptions options;
    dbc::my_sql::ConnectionImpl c(options.library(), settings(""), reporter, vqtest::realTime());
    try
    {
        c.connect();
        FAIL() << "connected to a server no trusted root vouches for";
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_NE(e.getErrorCode(), 0) << e.what();
    }
    EXPECT_EQ(vqtest::RecordedOptions::value(MYSQL_OPT_SSL_CA), "/etc/ssl/certs/ca-certificates.crt");
    EXPECT_EQ(vqtest::RecordedOptions::value(MYSQL_OPT_SSL_VERIFY_SERVER_CERT), "1");
    EXPECT_EQ(vqtest::RecordedOptions::value(MYSQL_OPT_SSL_ENFORCE), "1");

    // A configured CA is used as it is, with the same checks.
    vqtest::RecordedOptions::clear();
    dbc::my_sql::ConnectionImpl trusted(options.library(), settings("ca.pem"), reporter, vqtest::realTime());
    trusted.connect();
    EXPECT_EQ(vqtest::RecordedOptions::value(MYSQL_OPT_SSL_CA), (dir / "ca.pem").string());
    EXPECT_EQ(vqtest::RecordedOptions::value(MYSQL_OPT_SSL_VERIFY_SERVER_CERT), "1");
}

// The certificate names 127.0.0.1 only: dialled as "localhost" the server is refused, trusted CA or not.
TEST_F(MySqlPrivateServerTest, ServerCertificateMustNameTheHost)
{
    dbc::my_sql::DriverImpl driver;
    auto s = settings("ca.pem");
    s.host = "localhost";
    try
    {
        driver.createConnection(s, reporter, vqtest::realTime());
        FAIL() << "connected to a server whose certificate names another host";
    }
    catch (const dbc::SQLException& e)
    {
        EXPECT_NE(e.getErrorCode(), 0) << e.what();
    }
}

// A user whose server asks for the ed25519 plug-in: the client library finds it in its own directory, or
// in an absolute one configured; a folder without it fails, so the setting is what the library uses.
TEST_F(MySqlPrivateServerTest, AuthenticationPluginsLoadFromTheLibrarysFolderOrAnAbsoluteOne)
{
    ASSERT_TRUE(rootSql("INSTALL SONAME 'auth_ed25519'"));
    ASSERT_TRUE(rootSql("CREATE USER IF NOT EXISTS 'edu'@'%' IDENTIFIED VIA ed25519 USING PASSWORD('ed-pw')"));
    std::string libraryFolder;
    if (FILE* pipe = ::popen("mariadb_config --plugindir 2>/dev/null", "r"))
    {
        char line[512] = {};
        if (std::fgets(line, sizeof line, pipe))
            libraryFolder = line;
        ::pclose(pipe);
    }
    while (!libraryFolder.empty() && (libraryFolder.back() == '\n' || libraryFolder.back() == '\r'))
        libraryFolder.pop_back();
    ASSERT_FALSE(libraryFolder.empty()) << "mariadb_config --plugindir gave nothing";
    vqtest::TempDir empty("vq-no-plugins");

    struct Case
    {
        const char* name;
        std::string pluginPath;
        bool connects;
    };
    // The library keeps a plug-in it has loaded for the rest of its life: the folder without it comes first,
    // and every case has a library of its own.
    const Case cases[] = {
        {"an absolute folder without it", empty.path().string(), false},
        {"the library's own folder", "", true},
        {"an absolute folder that has it", libraryFolder, true},
    };
    for (const Case& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        dbc::my_sql::DriverImpl driver;
        auto s = settings("");
        s.useSsl = false;
        s.user = "edu";
        s.password = "ed-pw";
        s.pluginPath = tc.pluginPath;
        try
        {
            auto c = driver.createConnection(s, reporter, vqtest::realTime());
            auto rs = c->createStatement()->executeQuery(
                dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT CURRENT_USER()"));
            ASSERT_TRUE(rs->next());
            EXPECT_EQ(rs->getString(0), "edu@%");
            EXPECT_TRUE(tc.connects);
        }
        catch (const dbc::SQLException& e)
        {
            EXPECT_FALSE(tc.connects) << e.what();
            EXPECT_NE(std::string(e.what()).find("ed25519"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
