/*
 * Feeds ini texts and a fake credential store to the settings loaders and checks the resulting
 * fields or the exact error text. Settings::make writes the text to a temporary directory and
 * opens a ConfigurationManager on it; the loader then reads that manager together with the store.
 * Failures pass through errorOf, which turns an exception into a string. The last test goes one
 * step further and applies the configuration to a live MariaDB connection, to see the statement
 * cache obey it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/config/CredentialsStore.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/ConnectionSettingsLoader.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "tests/support/RealTime.h"

namespace
{

// A credential store with one fixed login that can be switched on. It answers alike for every kind
// and role, so it cannot show whether a loader asks for the right one.
class FakeCredentials : public utils::CredentialsStore
{
public:
    // Off at first, so a loader has to take the login from the configuration until a test sets
    // this.
    bool has = false;
    // On false, user and secret stay as the caller passed them.
    bool read(utils::CredentialKind, std::string& user, std::string& secret, Role) override
    {
        if (!has)
            return false;
        user = "stored-user";
        secret = "stored-secret";
        return true;
    }
    // Nothing is stored: writing and removing just report failure.
    bool write(utils::CredentialKind, const std::optional<std::string>&, const std::optional<std::string>&,
               Role) override
    {
        return false;
    }
    bool remove(utils::CredentialKind, Role) override { return false; }
};

// Everything one ConfigurationManager needs, kept in one place. The manager receives pointers to
// members of this object, so declare the Settings before the manager, as each test does; it is
// then destroyed after it.
struct Settings
{
    // Must stay ahead of locations, whose initializer builds its paths from it.
    configtest::TempDir dir;
    configtest::FakeEnvironment environment;
    configtest::FakeLocations locations{(dir / "data").string(), (dir / "bin" / "VqServer").string()};
    vqtest::RecordingReporter reporting;
    FakeCredentials credentials;

    std::unique_ptr<utils::ConfigurationManager> make(const std::string& ini)
    {
        // Creates missing parent directories as well, and does nothing if the directory is already
        // there.
        std::filesystem::create_directories(dir / "data");
        configtest::writeFile(dir / "VqServer.ini", ini);
        return std::make_unique<utils::ConfigurationManager>(reporting, dir / "VqServer.ini",
                                                             utils::ConfigurationManager::Role::Server, nullptr,
                                                             std::nullopt, &environment, &locations);
    }
};

// Returns the exception's message, or "no error" if f ends normally. A missing exception thus
// fails the comparison with a readable text. Exceptions not derived from std::exception pass
// through.
std::string errorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "no error";
}

TEST(ConnectionSettingsLoader, DbmsNames)
{
    EXPECT_EQ(dbc::parseDbmsType("MySQL"), dbc::EDbmsType_MySQL);
    // Upper and lower case make no difference, but the name must be complete: the abbreviation
    // below is refused.
    EXPECT_EQ(dbc::parseDbmsType("mysql"), dbc::EDbmsType_MySQL);
    EXPECT_EQ(dbc::parseDbmsType("MICROSOFTSQL"), dbc::EDbmsType_MicrosoftSQL);
    EXPECT_EQ(errorOf([] { dbc::parseDbmsType("MSSQL"); }), "Invalid DBMS MSSQL");
}

TEST(ConnectionSettingsLoader, ServerTexts)
{
    EXPECT_EQ(dbc::parseMySqlServerUri("tcp://dbhost:3306"),
              std::make_pair(std::string("dbhost"), std::string("3306")));
    // In turn: no scheme, no port, an empty text, and a blank inside the host. The message quotes
    // the text as given.
    for (const char* bad : {"dbhost:3306", "tcp://dbhost", "", "tcp://db host:1"})
        EXPECT_EQ(errorOf([&] { dbc::parseMySqlServerUri(bad); }),
                  std::string("Cannot load MySql configuration: invalid host uri: \"") + bad + "\"");
    // The tcp: prefix is optional and is dropped. Without a comma the port is "0". A named
    // instance stays part of the host, and with two commas the last number wins:
    // "tcp:sql01\\INST,1,2" gives port "2".
    struct Case
    {
        const char* text;
        const char* host;
        const char* port;
    } cases[] = {
        {"tcp:sql01,1433", "sql01", "1433"},
        {"tcp:sql01", "sql01", "0"},
        {"sql01\\SQLEXPRESS", "sql01\\SQLEXPRESS", "0"},
        {"tcp:sql01\\INST,1,2", "sql01\\INST", "2"},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(dbc::parseMicrosoftSqlServer(tc.text), std::make_pair(std::string(tc.host), std::string(tc.port)))
            << tc.text;
}

TEST(ConnectionSettingsLoader, MySqlFromConfigurationAndStore)
{
    Settings s;
    auto config = s.make("[MySql]\nServer=tcp://db.example:3307\nDatabase=vq\nUser=u\nPassword=p\nUseSsl=1\n"
                         "SslCa=/etc/ca.pem\nGroupConcatMaxLen=1000\n");
    // The store has nothing yet, so user and password are those of the ini text.
    auto settings = dbc::loadMySqlSettings(*config, &s.credentials);
    EXPECT_EQ(settings.host, "db.example");
    EXPECT_EQ(settings.port, 3307);
    EXPECT_EQ(settings.database, "vq");
    EXPECT_EQ(settings.user, "u");
    EXPECT_EQ(settings.password, "p");
    EXPECT_TRUE(settings.useSsl);
    EXPECT_EQ(settings.sslCa, "/etc/ca.pem");
    EXPECT_EQ(settings.groupConcatMaxLen, 1000u);
    // The same configuration now yields the stored login: the store takes precedence over the ini
    // text and is asked again on each load.
    s.credentials.has = true;
    settings = dbc::loadMySqlSettings(*config, &s.credentials);
    EXPECT_EQ(settings.user, "stored-user");
    EXPECT_EQ(settings.password, "stored-secret");
}

TEST(ConnectionSettingsLoader, MySqlFailuresInOrder)
{
    // Some texts lack more than one thing, which fixes the order of the checks. The second has
    // neither password nor database and must complain about the login, so the login is checked
    // before the database name. An empty password counts as a missing one. Port 70000 has the form
    // of a port but exceeds 65535, the highest there is.
    struct Case
    {
        const char* ini;
        const char* error;
    } cases[] = {
        {"[MySql]\nDatabase=vq\nUser=u\nPassword=p\n", "Cannot load MySql configuration: invalid host uri: \"\""},
        {"[MySql]\nServer=tcp://h:1\nUser=u\n", "Cannot load MySql login credentials"},
        {"[MySql]\nServer=tcp://h:1\nDatabase=vq\nUser=u\nPassword=\n", "Cannot load MySql login credentials"},
        {"[MySql]\nServer=tcp://h:1\nUser=u\nPassword=p\n",
         "Cannot load MySql configuration: the database name is missing"},
        {"[MySql]\nServer=tcp://h:70000\nDatabase=vq\nUser=u\nPassword=p\n", "Port out of range: 70000"},
    };
    for (const auto& tc : cases)
    {
        // A new directory and ini file for each case, so no setting carries over.
        Settings s;
        auto config = s.make(tc.ini);
        EXPECT_EQ(errorOf([&] { dbc::loadMySqlSettings(*config, &s.credentials); }), tc.error) << tc.ini;
    }
}

TEST(ConnectionSettingsLoader, MySqlPluginDirectoryIsAbsoluteOrTheLibrarysOwn)
{
    const std::string base = "[MySql]\nServer=tcp://h:1\nDatabase=vq\nUser=u\nPassword=p\n";
    // Either path or error is set, the other is null. The first case has no PluginPath line and
    // expects an empty path, which is accepted although it is not absolute.
    struct Case
    {
        const char* setting;
        const char* path;
        const char* error;
    } cases[] = {
        {"", "", nullptr},
        {"PluginPath=/usr/lib/mariadb/plugin\n", "/usr/lib/mariadb/plugin", nullptr},
        {"PluginPath=.\n", nullptr,
         "Cannot load MySql configuration: MySql.PluginPath must be an absolute path: \".\""},
        {"PluginPath=plugins/db\n", nullptr,
         "Cannot load MySql configuration: MySql.PluginPath must be an absolute path: \"plugins/db\""},
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.setting);
        Settings s;
        auto config = s.make(base + tc.setting);
        // Decides which pointer may be used: path is null in the error cases and must not be
        // compared there.
        if (tc.error)
            EXPECT_EQ(errorOf([&] { dbc::loadMySqlSettings(*config, &s.credentials); }), tc.error);
        else
            EXPECT_EQ(dbc::loadMySqlSettings(*config, &s.credentials).pluginPath, tc.path);
    }
}

TEST(ConnectionSettingsLoader, MicrosoftSql)
{
    Settings s;
    auto config = s.make("[MicrosoftSql]\nServer=tcp:sql01,1433\nDriver=ODBC Driver 18 for SQL Server\nDatabase=vq\n");
    auto settings = dbc::loadMicrosoftSqlSettings(*config, &s.credentials);
    EXPECT_EQ(settings.host, "sql01");
    EXPECT_EQ(settings.port, 1433);
    // The ini text does not mention UseWindowsAuthentication, so this is the default. No login is
    // needed then, and the user stays empty.
    EXPECT_TRUE(settings.useWindowsAuthentication);
    EXPECT_TRUE(settings.user.empty());

    Settings noDriver;
    // The missing driver is reported even with a null store.
    auto c2 = noDriver.make("[MicrosoftSql]\nServer=tcp:sql01\nDatabase=vq\n");
    EXPECT_EQ(errorOf([&] { dbc::loadMicrosoftSqlSettings(*c2, nullptr); }),
              "Cannot load MicrosoftSql configuration: Driver name is missing");
    Settings noLogin;
    // With Windows authentication off a login is required, and neither the ini text nor the empty
    // store supplies one.
    auto c3 = noLogin.make("[MicrosoftSql]\nServer=sql01\nDriver=d\nDatabase=vq\nUseWindowsAuthentication=0\n");
    EXPECT_EQ(errorOf([&] { dbc::loadMicrosoftSqlSettings(*c3, &noLogin.credentials); }),
              "Cannot load MicrosoftSql login credentials");
}

TEST(ConnectionSettingsLoader, CacheSettingsReachTheConnection)
{
    // Declared first and therefore destroyed last, after the connection and the driver that use
    // it.
    vqtest::MariaDbDatabase database("cachecfg");
    dbc::my_sql::DriverImpl driver;
    vqtest::RecordingReporter reporter;
    auto connection = driver.createConnection(database.settings(), reporter, vqtest::realTime());
    const dbc::SqlRequest request(dbc::sqlStatement<"GET_CONFIG_VALUE">(), "SELECT 1");

    Settings enabled;
    auto on = enabled.make("[PreparedStatementCache]\nStatementLifetime=10s\n");
    connection->onConfigChanged(*on);  // enabled by default
    auto first = connection->prepareCachedStatement(request);
    // The same request gives back the very same statement, well within the lifetime of 10 seconds.
    EXPECT_EQ(connection->prepareCachedStatement(request), first);

    Settings disabled;
    auto off = disabled.make("[PreparedStatementCache]\nEnabled=0\n");
    // The connection is the one that cached a moment ago, so the new setting must take effect
    // without reconnecting.
    connection->onConfigChanged(*off);
    // Both statements are requested in one expression, so both results still exist when they are
    // compared.
    EXPECT_NE(connection->prepareCachedStatement(request), connection->prepareCachedStatement(request));
}

}  // namespace
