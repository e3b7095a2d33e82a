/*
 * Tests the check of database server settings against three sources: the shared MariaDB server as
 * it is, a MariaDB started by the project's own shell script, and a table that stands in for the
 * server's variables. In each case the check reads the variables over a connection, by way of a
 * statement catalogue, and fills a vector of warnings that the test compares. The table makes it
 * possible to place values exactly on either side of a limit. Two smaller tests cover the parsing
 * of version texts and the name of the database process.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "db/mysql/DriverImpl.h"
#include "db/statements/DatabaseProcessName.h"
#include "db/statements/DbmsSettingsCheck.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/Eventually.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"

namespace
{

// Database and driver are shared by a suite, while each test gets its own connection.
// FakeVariablesTest inherits the suite functions and the static members, so its suite builds both
// anew after this one has released them.
class DbmsSettingsCheckTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("dbms");
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
    }
    // Undoes the setup in reverse order. Connections are gone by now, as they belong to the test
    // objects.
    static void TearDownTestSuite()
    {
        driver.reset();
        database.reset();
    }
    void SetUp() override { connection = driver->createConnection(database->settings(), reporter, vqtest::realTime()); }

    // Reduces warnings to their message numbers in ascending order, so expected lists do not
    // depend on the order of the checks but must be written sorted.
    std::vector<int> messages(const std::vector<dbc::DbmsSettingWarning>& warnings)
    {
        std::vector<int> out;
        for (const auto& w : warnings)
            out.push_back(w.message);
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    static std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    // Declared before the connection that is given it, so it is destroyed after the connection.
    vqtest::RecordingReporter reporter;
    dbc::ConnectionPtr connection;
};

std::unique_ptr<vqtest::MariaDbDatabase> DbmsSettingsCheckTest::database;
std::unique_ptr<dbc::my_sql::DriverImpl> DbmsSettingsCheckTest::driver;

TEST(DbmsVersionText, Parsing)
{
    // Missing parts count as 0, and so does a part that is no number, without stopping the parts
    // after it: "x.1.2" gives 0, 1, 2. Text behind the digits is ignored, as in "36-log". MariaDB
    // is recognised by its name in the text, not by the number.
    struct Case
    {
        const char* text;
        int major, minor, patch;
        bool mariaDb;
    } cases[] = {
        {"8.0.36-log", 8, 0, 36, false}, {"5.7.44", 5, 7, 44, false}, {"10.11.6-MariaDB-0+deb12u1", 10, 11, 6, true},
        {"8", 8, 0, 0, false},           {"", 0, 0, 0, false},        {"x.1.2", 0, 1, 2, false},
    };
    for (const auto& tc : cases)
    {
        const dbc::DbmsVersion v = dbc::parseDbmsVersion(tc.text);
        EXPECT_EQ(v.major, tc.major) << tc.text;
        EXPECT_EQ(v.minor, tc.minor) << tc.text;
        EXPECT_EQ(v.patch, tc.patch) << tc.text;
        EXPECT_EQ(dbc::isMariaDbVersionText(tc.text), tc.mariaDb) << tc.text;
    }
}

// The real server: every variable can be read (MariaDB sizes its redo log with innodb_log_file_size), and
// the warnings match the server's own values as the command-line client shows them.
TEST_F(DbmsSettingsCheckTest, RealServerIsReadCompletely)
{
    auto catalogue = vqtest::shippedMySqlCatalogue();
    std::vector<dbc::DbmsSettingWarning> warnings;
    ASSERT_TRUE(dbc::verifyDbmsSettings(reporter, *connection, *catalogue, warnings));
    EXPECT_FALSE(reporter.contains("Unable to get setting"));

    // The expected values come from the command-line client, a path independent of the connection
    // and catalogue being tested.
    std::map<std::string, std::string> server;
    std::istringstream lines(vqtest::MariaDbDatabase::queryServer(
        "SHOW GLOBAL VARIABLES WHERE Variable_name IN ('innodb_buffer_pool_size', 'wait_timeout', 'event_scheduler',"
        " 'general_log', 'innodb_redo_log_capacity', 'innodb_flush_log_at_trx_commit')"));
    std::string name, value;
    // A line is a name, a tab and a value. The first getline stops at the tab and the second at
    // the line's end, so each pass takes one pair.
    while (std::getline(lines, name, '\t') && std::getline(lines, value))
        server[name] = value;
    // MariaDB has no such variable, so the client lists none. count is used because operator[]
    // would add an empty entry.
    EXPECT_EQ(server.count("innodb_redo_log_capacity"), 0u);
    // Converts the name to std::string so that the characters are compared.
    auto warned = [&](const char* variable) {
        return std::any_of(warnings.begin(), warnings.end(),
                           [&](const dbc::DbmsSettingWarning& w) { return std::string(w.name) == variable; });
    };
    // Each expectation restates a rule of the check: the buffer pool needs at least 1000000000
    // bytes, and wait_timeout must be exactly 900, so a longer time is warned about as well.
    EXPECT_EQ(warned("innodb_buffer_pool_size"), std::stoull(server["innodb_buffer_pool_size"]) <= 999'999'999ULL);
    EXPECT_EQ(warned("wait_timeout"), server["wait_timeout"] != "900");
    EXPECT_EQ(warned("event_scheduler"), server["event_scheduler"] != "ON");
    EXPECT_EQ(warned("general_log"), server["general_log"] != "OFF");
    EXPECT_FALSE(warned("innodb_redo_log_capacity"));
    // 1 and 3 are accepted, other values are not.
    const std::string flush = server["innodb_flush_log_at_trx_commit"];
    EXPECT_EQ(warned("innodb_flush_log_at_trx_commit"), flush != "1" && flush != "3") << flush;
}

// The standard output of a bash command.
std::string bashOutput(const std::string& command)
{
    std::string output;
    // The command is wrapped in single quotes and so must not contain one itself. pclose runs when
    // the pointer goes out of scope, waits for the shell and has its status dropped, so a failed
    // command shows only in what it printed.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("bash -c '" + command + "'").c_str(), "r"), ::pclose);
    if (!pipe)
        return output;
    std::array<char, 4096> buffer{};
    // fread returns 0 once nobody holds the writing end any more. A background process that
    // inherited this output would keep the loop waiting.
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        output.append(buffer.data(), n);
    return output;
}

// Gone, or a zombie nobody has reaped yet: the server was started by a shell that has ended, so it is not ours to
// wait for.
bool processEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // No readable entry means the process is gone.
    if (!std::getline(stat, text))
        return true;
    // The state letter follows the process name, which stands in parentheses and may contain
    // blanks or parentheses, hence the search from the end. In "123 (mariadbd) Z" the last
    // parenthesis is at index 13 and the state at 15. A line that is cut short counts as still
    // running.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// The MariaDB the default run starts, with the options its script recommends (sized for a machine of 4 GiB, so
// that the test's redo log stays small), from a shell whose soft limit on open files is low, as a login shell's
// often is: the server's own check, judging the database as one on this machine, finds nothing to warn about. Where
// this machine's hard limit keeps MariaDB below the recommended open files, it got that limit, and the check says
// so at Info.
TEST(RunSetUpDatabase, PassesTheServersSettingsCheck)
{
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // Lowers the soft limit only, so the script may raise it again up to the hard limit. With a
    // hard limit of 1024 or less the soft one is already that low.
    const std::string lowSoftLimit = files.rlim_max > 1024 ? "ulimit -Sn 1024 && " : "";
    vqtest::TempDir dir("vq-run-mariadb");
    // 4194304 KiB are the 4 GiB mentioned above. mapfile stores one option per line, and the
    // quoted expansion passes each on as a single argument. The server's output is sent away
    // because a server holding the pipe would keep bashOutput from returning. The echo is reached
    // only if every step before it succeeded.
    const std::string started =
        bashOutput(lowSoftLimit + ". \"" + std::string(VQ_SOURCE_DIR) +
                   "/scripts/lib/mariadb.sh\" && VQ_DB_USER=runcheck VQ_DB_PASSWORD=runcheck && "
                   "mapfile -t tuning < <(mariadb_recommended_options 4194304) && mariadb_start \"" +
                   dir.path().string() + "\" \"\" \"${tuning[@]}\" >/dev/null 2>&1 && echo $VQ_DB_PORT $MARIADB_PID");
    std::istringstream words(started);
    int port = 0;
    pid_t pid = 0;
    // Empty output ends the test here, before Stop exists. That matters because kill with pid 0
    // would signal the whole process group of the test.
    ASSERT_TRUE(words >> port >> pid) << started;
    // Stops the server however the test ends, also after a failed ASSERT. Its place is deliberate:
    // it comes after dir, so the server has ended before its directory object is destroyed, and
    // before the connection, which is closed first.
    struct Stop
    {
        pid_t pid;
        ~Stop()
        {
            ::kill(pid, SIGTERM);
            EXPECT_TRUE(vqtest::eventually([this] { return processEnded(pid); }));
        }
    } stop{pid};

    dbc::ConnectionSettings settings;
    settings.host = "127.0.0.1";
    settings.port = static_cast<std::uint16_t>(port);
    settings.user = "runcheck";
    settings.password = "runcheck";
    vqtest::RecordingReporter reporter;
    dbc::my_sql::DriverImpl driver;
    auto connection = driver.createConnection(settings, reporter, vqtest::realTime());
    auto catalogue = vqtest::shippedMySqlCatalogue();
    std::vector<dbc::DbmsSettingWarning> warnings;
    ASSERT_TRUE(dbc::verifyDbmsSettings(reporter, *connection, *catalogue, warnings, true));
    // Names each unexpected warning, which an empty-vector check would not do.
    for (const auto& warning : warnings)
        ADD_FAILURE() << warning.name;
    // Checked in both directions: the line must appear when the hard limit is below 30000 and must
    // be absent otherwise. An unlimited value is the largest number of its type and so counts as
    // enough.
    EXPECT_EQ(reporter.contains("fewer than the 30000 recommended for open_files_limit"), files.rlim_max < 30000u)
        << files.rlim_max;
}

TEST_F(DbmsSettingsCheckTest, ProcessNameFollowsTheServer)
{
    auto catalogue = vqtest::shippedMySqlCatalogue();
    // Asks the connected server; the two calls below decide from the type and version text alone.
    EXPECT_EQ(dbc::databaseProcessName(*connection, *catalogue), "mariadbd");
    EXPECT_EQ(dbc::databaseProcessName(dbc::EDbmsType_MySQL, "8.0.36"), "mysqld");
    EXPECT_EQ(dbc::databaseProcessName(dbc::EDbmsType_MicrosoftSQL, ""), "sqlservr");
}

// Variables served from a table, so every boundary can be set: the checks read column 1 of the first row.
class FakeVariablesTest : public DbmsSettingsCheckTest
{
protected:
    void SetUp() override
    {
        // Creates the connection, which this override would otherwise leave null. The table
        // outlives a single test, so it is created only if missing and then emptied.
        DbmsSettingsCheckTest::SetUp();
        database->query("CREATE TABLE IF NOT EXISTS fake_vars (name VARCHAR(64) PRIMARY KEY, v VARCHAR(64));"
                        "DELETE FROM fake_vars");
        // A catalogue with the one statement these checks need. The variable's name takes the
        // place of the braces, and the value is in column 1, counted from 0.
        catalogue = dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MySQL, R"json({"macros": {}, "statements": {
            "GET_VARIABLE": "SELECT name, v FROM fake_vars WHERE name = '{}'"}})json");
    }
    // Replaces all rows, so a variable left out of the map does not exist for the check. Names and
    // values go into the SQL unescaped and must not contain quotes.
    void set(const std::map<std::string, std::string>& values)
    {
        std::string sql = "DELETE FROM fake_vars;";
        for (const auto& [n, v] : values)
            sql += "INSERT INTO fake_vars VALUES ('" + n + "', '" + v + "');";
        database->query(sql);
    }
    // A set of values that draws no warning. Several sit right on their limit, such as 30000 open
    // files or 300 connections, so one less is enough to trigger a message. Both redo log
    // variables are present because the version decides which one counts.
    std::map<std::string, std::string> good()
    {
        return {{"innodb_flush_log_at_trx_commit", "1"},
                {"innodb_buffer_pool_size", "1000000000"},
                {"open_files_limit", "30000"},
                {"thread_stack", "262144"},
                {"event_scheduler", "ON"},
                {"local_infile", "ON"},
                {"general_log", "OFF"},
                {"slow_query_log", "OFF"},
                {"log_bin", "OFF"},
                {"wait_timeout", "900"},
                {"max_connections", "300"},
                {"innodb_log_file_size", "350000000"},
                {"innodb_redo_log_capacity", "1200000000"}};
    }
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue;
};

TEST_F(FakeVariablesTest, BoundariesAndMessages)
{
    // Each case changes some of the good values and lists the message numbers in ascending order.
    // The redo log capacity shows the role of the version: 699999999 gives message 19 for 8.0.30
    // and nothing for 8.0.29, where the variable is not consulted. For the log file size,
    // 600000000 passes and 600000001 gives 18.
    struct Case
    {
        std::map<std::string, std::string> changes;
        dbc::DbmsVersion version;
        std::vector<int> expected;
    } cases[] = {
        {{}, {5, 7, 44}, {}},
        {{}, {8, 0, 36}, {}},
        {{{"innodb_flush_log_at_trx_commit", "0"}}, {5, 7, 0}, {17}},
        {{{"innodb_flush_log_at_trx_commit", "2"}}, {5, 7, 0}, {17}},
        {{{"innodb_flush_log_at_trx_commit", "3"}}, {5, 7, 0}, {}},
        {{{"innodb_buffer_pool_size", "999999999"}, {"innodb_log_file_size", "349999999"}}, {5, 7, 0}, {14}},
        {{{"innodb_log_file_size", "600000001"}}, {5, 7, 0}, {18}},
        {{{"innodb_log_file_size", "600000000"}}, {5, 7, 0}, {}},
        {{{"innodb_redo_log_capacity", "699999999"}}, {8, 0, 30}, {19}},
        {{{"innodb_redo_log_capacity", "699999999"}}, {8, 0, 29}, {}},
        {{{"thread_stack", "262143"}, {"open_files_limit", "29999"}}, {5, 7, 0}, {23, 25}},
        {{{"wait_timeout", "28800"}, {"max_connections", "299"}}, {5, 7, 0}, {22, 26}},
        {{{"general_log", "ON"},
          {"slow_query_log", "ON"},
          {"log_bin", "ON"},
          {"event_scheduler", "OFF"},
          {"local_infile", "OFF"}},
         {5, 7, 0},
         {15, 16, 20, 21, 24}},
    };
    for (const auto& tc : cases)
    {
        // Starts from a new copy, so changes of one case do not reach the next.
        auto values = good();
        for (const auto& [n, v] : tc.changes)
            values[n] = v;
        set(values);
        std::vector<dbc::DbmsSettingWarning> warnings;
        EXPECT_TRUE(dbc::verifyMySqlSettings(reporter, *connection, *catalogue, warnings, tc.version));
        EXPECT_EQ(messages(warnings), tc.expected) << tc.version.major << "." << tc.version.patch;
        // Only the last case expects message 16, so the two inner checks take effect there alone.
        for (const auto& w : warnings)
            if (w.message == 16)
            {
                EXPECT_EQ(w.category, 2);
                EXPECT_TRUE(w.flag);
            }
    }
}

// Below the recommended open files, only a database that has exactly this machine's limit passes, and is named at
// Info; a database elsewhere, or one with a limit of its own, is warned about.
TEST_F(FakeVariablesTest, OpenFilesAtTheMachinesLimitPass)
{
    // warned stands for message 23, named for the line at Info. With a machine limit of 20000,
    // both 19999 and 25000 are warned about, since just an exact match passes. Without a known
    // machine limit 20000 is warned about too, and 30000 is enough by itself, so it is neither
    // warned about nor named.
    struct Case
    {
        const char* value;
        std::optional<std::uint64_t> machine;
        bool warned;
        bool named;
    } cases[] = {
        {"20000", 20000, false, true}, {"1024", 20000, true, false},         {"19999", 20000, true, false},
        {"25000", 20000, true, false}, {"20000", std::nullopt, true, false}, {"30000", 20000, false, false},
        {"29999", 65536, true, false},
    };
    for (const auto& tc : cases)
    {
        auto values = good();
        values["open_files_limit"] = tc.value;
        set(values);
        // The value 20000 occurs twice, named in the first case and not in the fifth. Without
        // clearing, the first case's line would still be found in the fifth.
        reporter.clear();
        std::vector<dbc::DbmsSettingWarning> warnings;
        EXPECT_TRUE(
            dbc::verifyMySqlSettings(reporter, *connection, *catalogue, warnings, {10, 11, 6}, true, tc.machine));
        EXPECT_EQ(messages(warnings), tc.warned ? std::vector<int>{23} : std::vector<int>{}) << tc.value;
        EXPECT_EQ(reporter.contains("The database may open " + std::string(tc.value) + " files, fewer than the 30000"),
                  tc.named)
            << tc.value;
    }
}

TEST_F(FakeVariablesTest, MissingVariableStopsButKeepsEarlierWarnings)
{
    auto values = good();
    values["wait_timeout"] = "28800";
    // For version 8.0.36 this variable is required, so its missing row makes the check fail.
    values.erase("innodb_redo_log_capacity");
    set(values);
    std::vector<dbc::DbmsSettingWarning> warnings;
    EXPECT_FALSE(dbc::verifyMySqlSettings(reporter, *connection, *catalogue, warnings, {8, 0, 36}));
    EXPECT_TRUE(reporter.contains("Unable to get setting of 'innodb_redo_log_capacity'"));
    // The warning about wait_timeout survives the failure, so a caller may find entries in the
    // vector even when the check returns false.
    EXPECT_EQ(messages(warnings), std::vector<int>{26});
}

}  // namespace
