/*
 * Starts the server's bundle of shared objects against a real MariaDB database and checks what a
 * start builds, what it refuses and what it leaves behind. The fixture writes an INI file that
 * points to its own folder and database, and builds the bundle from it with replaceable seams for
 * environment, locations, database creation and OpenSSL. Tests then look at the live objects, or
 * destroy the bundle first and read the database and the log folder, because pending settings are
 * saved at that point. A separate table of cases checks the choice of log sink without a database.
 */
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "app/essentials/EssentialServerObjects.h"
#include "app/essentials/OpenSslProviderHandler.h"
#include "app/essentials/OpenSslProviderHandlerError.h"
#include "app/essentials/ServerSinkChoice.h"
#include "app/logging/ConsoleReporting.h"
#include "app/logging/EventLogReporting.h"
#include "app/logging/FileLogReporting.h"
#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "db/config/IniDbConfigurationUnit.h"
#include "db/manager/ConnectionManager.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/FileText.h"
#include "support/MariaDbFixture.h"

namespace
{

using configtest::FakeEnvironment;
using configtest::FakeLocations;
using configtest::TempDir;
using vqtest::readFolder;

// Gives each test a folder, a database and a set of seams of its own. A bundle uses these members,
// so it has to be gone before the fixture is; the tests keep theirs in local variables or drop
// them at once.
class EssentialServerObjectsTest : public ::testing::Test
{
protected:
    // Being static, the folder outlives the single fixtures, and the variable names a valid path
    // for the whole suite.
    static void SetUpTestSuite()
    {
        // The credential store lives under the data folder; keep it in the test's own.
        static TempDir dataDir;
        ::setenv("VQ_DATA_DIR", dataDir.path().c_str(), 1);
    }

    // The paths given to locations come from dir, which therefore has to stay declared before it.
    EssentialServerObjectsTest()
        : database("essentials"), locations((dir / "data").string(), (dir / "VqServer").string())
    {
        // Tests insert into policy_config before a bundle exists, so the fixture creates that
        // table itself. The full schema comes from the create action alone.
        database.query(
            configtest::readFile(std::filesystem::path(VQ_SOURCE_DIR) / "db/data/schema/mysql/010_configuration.sql"));
        // The seams keep plain pointers to these two members and do not own them.
        seams.environment = &environment;
        seams.locations = &locations;
    }

    // An INI file that reaches the test database; `extra` adds lines to the Server section.
    std::filesystem::path writeIni(const std::string& serverLines, const std::string& dbms = "mysql",
                                   bool slowStatementsMonitor = false)
    {
        const auto& server = vqtest::MariaDbServer::fromEnvironment();
        const std::filesystem::path ini = dir / "VqServer.ini";
        // The server lines land between AppDataDir and the next section header, so they belong to
        // [Server] and must end with a newline unless empty. A second call writes to the same path
        // and replaces the earlier settings.
        configtest::writeFile(
            ini, "[Server]\nAppDataDir=" + (dir / "appdata").string() + "\n" + serverLines +
                     "[Database]\nDBMS=" + dbms + "\n[Common]\nStatementsRoot=" + VQ_SOURCE_DIR +
                     "/db/data/statements\n[MySql]\nServer=tcp://127.0.0.1:" + std::to_string(server.port) +
                     "\nDatabase=" + database.name() + "\nUser=" + server.user + "\nPassword=" + server.password +
                     "\n[SlowStatementsMonitor]\nEnabled=" + (slowStatementsMonitor ? "true" : "false") + "\n");
        return ini;
    }

    // Leaves the dbms option unset, so the INI file decides. A caller that ignores the result
    // destroys the bundle at the end of that statement, which frees the database and the log
    // folder for the next build.
    std::shared_ptr<application::EssentialServerObjects> build(const std::filesystem::path& ini,
                                                               bool consoleMode = false, int action = 0)
    {
        return std::make_shared<application::EssentialServerObjects>(consoleMode, ini, std::nullopt, action, seams);
    }

    // Has to agree with the AppDataDir that writeIni sets.
    std::filesystem::path logDirectory() const { return dir / "appdata" / "Logs"; }

    TempDir dir;
    vqtest::MariaDbDatabase database;
    FakeEnvironment environment;
    FakeLocations locations;
    application::EssentialServerSeams seams;
};

TEST_F(EssentialServerObjectsTest, ServiceBuildsOverTheIniFileAndTheDatabase)
{
    // Stored before the build, so the value can only be seen if the start itself loads the table.
    database.query("INSERT INTO policy_config (name, value) VALUES ('Web.Port', '8443')");
    // With the slow statements monitor: its thread starts here and must end cleanly with the bundle.
    const auto ini = writeIni("LoggingLevel=0\n", "mysql", true);
    auto objects = build(ini);

    // The service logs to a file unless told otherwise.
    EXPECT_NE(dynamic_cast<utils::FileLogReporting*>(objects->reporting().get()), nullptr);
    EXPECT_EQ(objects->dbmsType(), dbc::EDbmsType_MySQL);
    EXPECT_EQ(objects->statementsHandler().getDbmsType(), dbc::EDbmsType_MySQL);
    EXPECT_FALSE(objects->statementsHandler().getStatement(dbc::sqlStatement<"GET_POLICY_CONFIG">()).text.empty());

    // The configuration everybody sees has the settings kept in the database as its policy unit.
    utils::ConfigurationManager& configuration = objects->configuration();
    EXPECT_NE(dynamic_cast<dbc::IniDbConfigurationUnit*>(configuration.policyUnit()), nullptr);
    // One configuration object answers from both sources: the port comes from the database row,
    // the DBMS name from the INI file.
    EXPECT_EQ(configuration.getIntAtPath("Web.Port", 0), 8443);
    EXPECT_EQ(configuration.getWStringAtPath("Database.DBMS", ""), "mysql");

    // The connection manager answers with a connection to the configured database.
    auto connection = objects->connectionManager().getConnection(1);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(objects->connectionManager().getConnectionSettings().database, database.name());

    // The log is read after the bundle has ended, so lines written during its shutdown are
    // searched as well.
    objects.reset();
    const std::string logs = readFolder(logDirectory());
    EXPECT_NE(logs.find("Main ini path: '" + ini.string() + "'"), std::string::npos) << logs;
    EXPECT_NE(logs.find("Policy ini path: '"), std::string::npos) << logs;
    const std::string& password = vqtest::MariaDbServer::fromEnvironment().password;
    // Searching for an empty password would match at position 0 and fail the check without any
    // leak.
    if (!password.empty())
    {
        EXPECT_EQ(logs.find(password), std::string::npos) << "the database password reached the log";
    }
}

TEST_F(EssentialServerObjectsTest, ListenerAppliesTheLoggingLevelFromEveryChange)
{
    // 7 is out of the sinks' range at creation, and is then applied as it is by the listener.
    auto objects = build(writeIni("LoggingLevel=7\n"));
    EXPECT_EQ(objects->reporting()->level(), 7);

    // Setting the value and synchronising carries the change both ways: to the sink through the
    // listener, and to the table as text.
    ASSERT_TRUE(objects->configuration().policyUnit()->setValue("Server.LoggingLevel", std::uint32_t{2}));
    objects->configuration().synchronize();
    EXPECT_EQ(objects->reporting()->level(), 2);
    EXPECT_EQ(database.query("SELECT value FROM policy_config WHERE name = 'Server.LoggingLevel'"), "2\n");

    // A change made in the database by someone else reaches the sink at the next synchronisation.
    database.query("UPDATE policy_config SET value = '3' WHERE name = 'Server.LoggingLevel'");
    // Nothing was set through the configuration this time, so level 3 shows that synchronising
    // also reads the table again.
    objects->configuration().synchronize();
    EXPECT_EQ(objects->reporting()->level(), 3);
}

TEST_F(EssentialServerObjectsTest, PendingPolicyChangesAreSavedWhenTheBundleGoes)
{
    auto objects = build(writeIni(""));
    ASSERT_TRUE(objects->configuration().policyUnit()->setValue("Server.Marker", std::string_view("kept")));
    // There is no synchronize() call before this, so the row found below was written by the
    // bundle's destruction.
    objects.reset();
    EXPECT_EQ(database.query("SELECT value FROM policy_config WHERE name = 'Server.Marker'"), "kept\n");
}

TEST_F(EssentialServerObjectsTest, DroppedInPolicyFileMovesIntoTheDatabase)
{
    // This row shows whether the import replaces or merges: it must be missing from the table
    // afterwards.
    database.query("INSERT INTO policy_config (name, value) VALUES ('Old.Key', 'replaced')");
    const auto ini = writeIni("");
    // No bundle has run yet, so the folder for the policy file has to be made here.
    std::filesystem::create_directories(dir / "appdata");
    const auto policyFile =
        dir / "appdata" / utils::ConfigurationManager::policyFileName(utils::ConfigurationManager::Role::Server);
    configtest::writeFile(policyFile, "[Web]\nPort=9443\n[Server]\nLoggingLevel=4\n");

    auto objects = build(ini);
    EXPECT_FALSE(std::filesystem::exists(policyFile));
    // The file's two settings are the whole table now; Old.Key is gone. Ordering by name makes the
    // joined text predictable.
    EXPECT_EQ(database.query("SELECT CONCAT(name, '=', value) FROM policy_config ORDER BY name"),
              "Server.LoggingLevel=4\nWeb.Port=9443\n");
    EXPECT_EQ(objects->configuration().getIntAtPath("Web.Port", 0), 9443);
    // The imported level reaches the sink during the same start, with no further synchronisation.
    EXPECT_EQ(objects->reporting()->level(), 4);
}

TEST_F(EssentialServerObjectsTest, UnknownDbmsStopsTheStart)
{
    try
    {
        // The INI file is valid apart from the DBMS name, which the error repeats as it was
        // written.
        build(writeIni("", "MSSQL"));
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Invalid DBMS MSSQL");
    }
}

// No schema scripts exist for SQL Server: a start that asks for it stops at once with the setting or the option
// that chose it, before the database action or any connection.
TEST_F(EssentialServerObjectsTest, SqlServerStopsTheStartNamingWhatChoseIt)
{
    bool created = false;
    // The assignment both records the call and returns true, so a call by mistake would look like
    // a success and be caught by the flag after the loop.
    seams.createDatabase = [&](IReporting&, utils::ConfigurationManager&, dbc::EDbmsType,
                               const dbc::ISqlStatementsHandler&, bool, bool) { return created = true; };
    // The first two cases differ in spelling and action: the name is recognised in either case,
    // and the message quotes the configured spelling. In the third the INI file says mysql, so the
    // option alone causes the error and the advice is about --dbms.
    struct Case
    {
        std::string configured;
        std::optional<dbc::EDbmsType> option;
        int action;
        std::string expected;
    } cases[] = {
        {"microsoftsql", std::nullopt, application::EssentialServerObjects::DatabaseActionNone,
         "Database.DBMS is microsoftsql, but this server runs on MariaDB or MySQL only: set Database.DBMS to MySQL"},
        {"MicrosoftSQL", std::nullopt, application::EssentialServerObjects::DatabaseActionUpdate,
         "Database.DBMS is MicrosoftSQL, but this server runs on MariaDB or MySQL only: set Database.DBMS to MySQL"},
        {"mysql", dbc::EDbmsType_MicrosoftSQL, application::EssentialServerObjects::DatabaseActionCreate,
         "The dbms option is MicrosoftSQL, but this server runs on MariaDB or MySQL only: give --dbms MySQL or leave "
         "the option out"},
    };
    for (const Case& c : cases)
    {
        try
        {
            std::make_shared<application::EssentialServerObjects>(true, writeIni("", c.configured), c.option, c.action,
                                                                  seams);
            ADD_FAILURE() << "no error for " << c.configured;
        }
        catch (const std::runtime_error& e)
        {
            // Compares the whole text, because the advice differs with the source of the choice.
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    }
    EXPECT_FALSE(created);

    // The option chooses MySQL over a configured SQL Server.
    auto objects = std::make_shared<application::EssentialServerObjects>(true, writeIni("", "MicrosoftSQL"),
                                                                         dbc::EDbmsType_MySQL, 0, seams);
    EXPECT_EQ(objects->dbmsType(), dbc::EDbmsType_MySQL);
}

TEST_F(EssentialServerObjectsTest, DatabaseActionPassesItsFlagsAndFailuresStopTheStart)
{
    struct Call
    {
        bool called = false;
        bool create = false;
        bool cloud = false;
    } call;
    // The seam captures this and call by reference, so one lambda serves all the builds below:
    // changing result changes how the next one ends.
    int result = 1;  // 1 succeed, 0 fail, -1 throw
    seams.createDatabase = [&](IReporting&, utils::ConfigurationManager& configuration, dbc::EDbmsType dbms,
                               const dbc::ISqlStatementsHandler& statements, bool create, bool cloud) {
        // Recorded before the throw or the return, so a failing action leaves its flags here too.
        call = {true, create, cloud};
        EXPECT_EQ(dbms, dbc::EDbmsType_MySQL);
        EXPECT_EQ(statements.getDbmsType(), dbc::EDbmsType_MySQL);
        // Only the INI file and the environment are known while the database is created.
        EXPECT_EQ(configuration.policyUnit(), nullptr);
        if (result < 0)
            throw std::runtime_error("schema script failed");
        return result == 1;
    };

    const auto ini = writeIni("Cloud=true\n");
    build(ini, true, application::EssentialServerObjects::DatabaseActionCreate);
    EXPECT_TRUE(call.called);
    EXPECT_TRUE(call.create);
    EXPECT_TRUE(call.cloud);

    build(ini, true, application::EssentialServerObjects::DatabaseActionUpdate);
    // The previous build left create as true, so false also proves that the seam was called again.
    EXPECT_FALSE(call.create);

    // Cleared because called is still true from the update; without this the next check could not
    // tell a new call from an old one.
    call = {};
    build(ini, true, application::EssentialServerObjects::DatabaseActionNone);
    EXPECT_FALSE(call.called);

    // A returned false and a thrown exception must look the same to the caller: both end in the
    // same message.
    for (int failing : {0, -1})
    {
        result = failing;
        try
        {
            // In console mode the sink is the console by default; LogToFile=1 sends the log to the
            // folder read after the loop.
            build(writeIni("LogToFile=1\n"), true, application::EssentialServerObjects::DatabaseActionUpdate);
            FAIL() << "no error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Database update failed");
        }
    }
    // The exception's own text is not in the error that stops the start, so the log is where the
    // cause can be found. The run that returned false comes first, and its log lies in the same
    // folder.
    EXPECT_NE(readFolder(logDirectory()).find("createDatabase failed. schema script failed"), std::string::npos);
}

TEST_F(EssentialServerObjectsTest, CreatesTheDatabaseFromTheShippedScripts)
{
    // A table that no script knows, to tell creating anew from adding to what is there.
    database.query("CREATE TABLE leftover (id INT)");
    const auto ini = writeIni("LogToFile=1\nLoggingLevel=0\n");
    auto objects = build(ini, true, application::EssentialServerObjects::DatabaseActionCreate);

    // Created anew: the old table is gone and the schema is there, ready for the policy settings.
    EXPECT_EQ(database.query("SHOW TABLES LIKE 'leftover'"), "");
    EXPECT_EQ(database.query("SHOW TABLES LIKE 'policy_config'"), "policy_config\n");
    // Saving a setting proves that the new schema works with the policy unit. The boolean is
    // stored as the text true once the bundle is destroyed.
    ASSERT_TRUE(objects->configuration().policyUnit()->setValue("Server.Created", true));
    objects.reset();
    EXPECT_EQ(database.query("SELECT value FROM policy_config WHERE name = 'Server.Created'"), "true\n");
}

TEST_F(EssentialServerObjectsTest, UpdateRewritesStoredUserFiltersThatNameUsers)
{
    const auto ini = writeIni("LogToFile=1\nLoggingLevel=0\n");
    // The real scripts create the tables filled below; reset() ends this bundle before the test
    // writes to them.
    build(ini, true, application::EssentialServerObjects::DatabaseActionCreate).reset();

    // A database of an older server: filters name their users, and the conversion is requested.
    const std::string filter = R"({"localFilters":{"common":[{"id":"author","type":"text","value":"alice"}]}})";
    // The same filter goes into a user's settings and into a preset, since both tables hold
    // filters. REPLACE works whether or not the creation already left these config rows.
    database.query("INSERT INTO console_user_names (user_uuid, name) VALUES "
                   "(UNHEX('3F2504E04F8911D39A0C0305E82C3301'), 'alice');"
                   "INSERT INTO setting_sections (name) VALUES ('exclusions');"
                   "INSERT INTO user_settings (user_uuid, section_id, value) SELECT "
                   "UNHEX('0102030405060708090A0B0C0D0E0F10'), id, '" +
                   filter +
                   "' FROM setting_sections;"
                   "INSERT INTO user_presets (user_uuid, section_id, name, data) SELECT "
                   "UNHEX('00000000000000000000000000000000'), id, 'by alice', '" +
                   filter +
                   "' FROM setting_sections;"
                   "REPLACE INTO config (name, value) VALUES ('updateUserSettingsAndPresets_2_3', '1'),"
                   "('lastUsedServerAppVersion', 'an older version')");
    build(ini, true, application::EssentialServerObjects::DatabaseActionUpdate).reset();

    // The text filter on author becomes a user selection on creatorUuid, and the name alice
    // becomes her id: the bytes 3F2504E0... stored above, in lower case with dashes. The rest of
    // the JSON stays as it was.
    const std::string converted =
        R"({"localFilters":{"common":[{"id":"creatorUuid","type":"userSelect","value":"3f2504e0-4f89-11d3-9a0c-0305e82c3301"}]}})";
    EXPECT_EQ(database.query("SELECT HEX(user_uuid), value FROM user_settings"),
              "0102030405060708090A0B0C0D0E0F10\t" + converted + "\n");
    // The owner and the preset's name are unchanged; "by alice" is a title, not a filter, so the
    // conversion must leave it alone.
    EXPECT_EQ(database.query("SELECT HEX(user_uuid), name, data FROM user_presets"),
              "00000000000000000000000000000000\tby alice\t" + converted + "\n");
    // The update removes the request row, so a later update finds no conversion to do.
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM config WHERE name = 'updateUserSettingsAndPresets_2_3'"), "0\n")
        << "converted once";
}

TEST_F(EssentialServerObjectsTest, UnreachableServerFailsTheDatabaseCreation)
{
    const auto& server = vqtest::MariaDbServer::fromEnvironment();
    auto ini = writeIni("LogToFile=1\n");
    std::string text = configtest::readFile(ini);
    const std::string reachable = "tcp://127.0.0.1:" + std::to_string(server.port);
    // The searched text must match what writeIni writes: if it is not found, replace() throws
    // std::out_of_range. The test relies on nothing listening on port 1.
    text.replace(text.find(reachable), reachable.size(), "tcp://127.0.0.1:1");
    configtest::writeFile(ini, text);
    try
    {
        // The createDatabase seam is left alone here, so the failed connection takes the real path
        // and still ends in the general message.
        build(ini, true, application::EssentialServerObjects::DatabaseActionUpdate);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Database update failed");
    }
}

TEST_F(EssentialServerObjectsTest, OpenSslFailureStopsTheStart)
{
    // Returning 0 is how OpenSSL's initialisation reports failure. The expectation inside also
    // pins the options the server passes.
    seams.cryptoInit = [](std::uint64_t options) {
        EXPECT_EQ(options, 0x80u);
        return 0;
    };
    try
    {
        build(writeIni(""));
        FAIL() << "no error";
    }
    catch (const utils::OpenSslProviderHandlerError& e)
    {
        // The specific exception type reaches the caller; it is not turned into a general start
        // error.
        EXPECT_STREQ(e.what(), "OpenSslProviderHandler: Failed to load openssl configuration");
    }
}

// Each row gives the mode, the [Server] lines, the expected sink and its level. With no LogToFile
// line the service logs to a file and the console mode to the console. A LoggingLevel of 7 or -1
// is out of range and ends as Info, while 0 and 3 are taken over.
TEST(ServerSinkChoiceTest, ModeAndSettingsChooseTheSink)
{
    enum Sink
    {
        File,
        Console,
        EventLog
    };
    struct Case
    {
        bool console;
        const char* lines;
        Sink sink;
        // -1 means that the level is not compared.
        int level;
    };
    const Case cases[] = {
        // The service reads LogToFile as a boolean, the console as a number.
        {false, "LogToFile=true\n", File, -1},
        {true, "LogToFile=true\nLoggingLevel=3\n", Console, 3},
        {false, "LogToFile=1\n", File, -1},
        {true, "LogToFile=1\n", File, -1},
        {false, "", File, -1},
        {true, "", Console, Info},
        {false, "LogToFile=false\n", EventLog, Info},
        {false, "LogToFile=false\nLoggingLevel=7\n", EventLog, Info},
        {true, "LoggingLevel=0\n", Console, Debug},
        {true, "LoggingLevel=-1\n", Console, Info},
    };
    for (const auto& c : cases)
    {
        // A new folder for each row keeps one case's settings and log files away from the next.
        TempDir dir;
        FakeEnvironment environment;
        FakeLocations locations((dir / "data").string(), (dir / "VqServer").string());
        configtest::writeFile(dir / "VqServer.ini",
                              "[Server]\nAppDataDir=" + (dir / "appdata").string() + "\n" + c.lines);
        // There is no policy unit, so the INI lines and the fake environment are all that the
        // choice can depend on.
        utils::ConfigurationManager configuration(DummyIReporting::instance(), dir / "VqServer.ini",
                                                  utils::ConfigurationManager::Role::Server, nullptr, std::nullopt,
                                                  &environment, &locations);
        auto sink = application::createServerSink(configuration, c.console);
        const char* what = c.lines;
        switch (c.sink)
        {
        case File:
            // The cast gives null for any other sink class, so it checks the kind of sink and not
            // merely that there is one.
            EXPECT_NE(dynamic_cast<utils::FileLogReporting*>(sink.get()), nullptr) << what;
            break;
        case Console:
            EXPECT_NE(dynamic_cast<utils::ConsoleReporting*>(sink.get()), nullptr) << what;
            break;
        case EventLog:
            EXPECT_NE(dynamic_cast<utils::EventLogReporting*>(sink.get()), nullptr) << what;
            break;
        }
        // Zero counts as a level to compare, so the marker for skipping has to be negative.
        if (c.level >= 0)
        {
            EXPECT_EQ(sink->level(), c.level) << what;
        }
    }
}

}  // namespace
