/*
 * Runs the SQL routines of the update script on a MariaDB server and compares what the
 * command-line client prints, one line per row. One database is built for the whole suite by
 * databaseUpdateWorker, and the tests work on its tables directly, so a change left behind by one
 * test is visible to the next. For that reason the tests empty debug_table before they compare its
 * contents, and put dbVersion and renamed tables back at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "common/utils/ITimeSource.h"
#include "db/schema/DatabaseUpdateWorker.h"
#include "db/schema/ServerDatabaseUpdateReporter.h"
#include "support/FakeConnectionManager.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"

namespace
{

// The routines of the update script, called through the command-line client on a database the
// program has created.
class UpdateRoutines : public ::testing::Test
{
protected:
    // gtest calls this once, before the first test of the suite. The routines under test come into
    // being through the worker call at its end, so a failed update is reported here and not as a
    // puzzling error in a single test.
    static void SetUpTestSuite()
    {
        s_database = std::make_unique<vqtest::MariaDbDatabase>("routines");
        vqtest::RecordingReporter log;
        vqtest::FakeConnectionManager connections(s_database->serverSettings());
        dbc::ServerDatabaseUpdateReporter report(log, s_database->name(), "MariaDB", "127.0.0.1", 3306,
                                                 dbc::EDbmsType_MySQL, utils::defaultTimeSource());
        dbc::DatabaseUpdateArgs args;
        args.databaseName = s_database->name();
        args.recreate = true;
        // Built from a macro the build has to define, so the scripts are taken from the source
        // tree.
        args.schemaDirectory = std::filesystem::path(VQ_SOURCE_DIR) / "db/data/schema";
        auto catalogue = vqtest::shippedMySqlCatalogue();
        ASSERT_TRUE(dbc::databaseUpdateWorker(&report, &connections, catalogue.get(), args).success);
    }
    // Releases the database while the test program is still running, not during static
    // destruction.
    static void TearDownTestSuite() { s_database.reset(); }

    // Takes several statements separated by semicolons. Each row of the result ends with a
    // newline, and a statement the server refuses surfaces as std::runtime_error.
    static std::string query(const std::string& sql) { return s_database->query(sql); }

    static std::unique_ptr<vqtest::MariaDbDatabase> s_database;
};

std::unique_ptr<vqtest::MariaDbDatabase> UpdateRoutines::s_database;

TEST_F(UpdateRoutines, VersionLabelsCompareByNumberThenDate)
{
    struct Case
    {
        const char* current;
        const char* next;
        bool smaller;
    };
    // "0" ranks below every real label here. Equal labels are not smaller, which is what keeps an
    // update from running a second time.
    const Case cases[] = {
        {"0", "V1.1-20261216", true},
        {"V1.1-20261216", "V1.1-20261216", false},
        {"V1.1-20261216", "V1.10-20200101", true},  // minor 1 < 10, although the text sorts the other way
        {"V2.0-20200101", "V10.0-20200101", true},  // the same for the major number
        {"V1.2-20261216", "V1.1-20291216", false},
        {"V1.1-20261215", "V1.1-20261216", true},
        {"V1.1-20261217", "V1.1-20261216", false},
        {"V1.1-20261216", "0", false},
    };
    // The client prints the truth value as 1 or 0 with a newline; the streamed text names the
    // failing pair.
    for (const auto& c : cases)
        EXPECT_EQ(query(std::string("SELECT fn_is_current_version_smaller_than_new_version('") + c.current + "', '" +
                        c.next + "')"),
                  c.smaller ? "1\n" : "0\n")
            << c.current << " < " << c.next;
}

TEST_F(UpdateRoutines, StepsRunOnceUnderTheirLabelAndRecordIt)
{
    // The steps leave a row per run, so runs can be counted and their order seen. Each body is a
    // single statement, so no BEGIN block and no changed delimiter is needed.
    query("DELETE FROM debug_table; CREATE TABLE step_runs (name VARCHAR(16));"
          "CREATE PROCEDURE test_step_a() INSERT INTO step_runs VALUES ('a');"
          "CREATE PROCEDURE test_step_b() INSERT INTO step_runs VALUES ('b');");
    // Has to be read before the first update call overwrites it: the expected messages and the
    // restore at the end both use it. It still carries the client's newline, which substr cuts off
    // later.
    const std::string before = query("SELECT value FROM config WHERE name = 'dbVersion'");

    // Number and date form the label V90.1-20300102. The number must lie above the version the
    // script installed, or the steps would be skipped. The list is split at the semicolon and run
    // from left to right.
    query("CALL proc_execute_update_procedures('90.1', '2030-01-02', 'test_step_a;test_step_b')");
    EXPECT_EQ(query("SELECT name FROM step_runs"), "a\nb\n");
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'dbVersion'"), "V90.1-20300102\n");
    query("CALL proc_execute_update_procedures('90.1', '2030-01-02', 'test_step_a')");
    // The later date does not help: 90.0 is below 90.1, and dates count only between equal
    // numbers.
    query("CALL proc_execute_update_procedures('90.0', '2031-01-01', 'test_step_a')");
    EXPECT_EQ(query("SELECT COUNT(*) FROM step_runs"), "2\n");
    // The whole table is compared, so an extra or missing message fails too. The first call writes
    // two lines, the skipped ones write one each.
    EXPECT_EQ(query("SELECT message FROM debug_table ORDER BY id"),
              "Update to V90.1-20300102 required. Current dbVersion is " + before.substr(0, before.size() - 1) +
                  "\ndbVersion set to V90.1-20300102\n"
                  "Update to V90.1-20300102 skipped. Current dbVersion is V90.1-20300102\n"
                  "Update to V90.0-20310101 skipped. Current dbVersion is V90.1-20300102\n");

    // Postponed steps keep their own label, apart from dbVersion.
    query("CALL proc_execute_postponed_update_procedures('1.0', '2020-01-01', 'test_step_b')");
    query("CALL proc_execute_postponed_update_procedures('1.0', '2020-01-01', 'test_step_b')");
    // One b from the list above and one from the first postponed call; the second postponed call
    // found its label already recorded.
    EXPECT_EQ(query("SELECT COUNT(*) FROM step_runs WHERE name = 'b'"), "2\n");
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'postponedUpdateVersion'"), "V1.0-20200101\n");
    // Label 1.0 ran although dbVersion stood at 90.1, and dbVersion has not moved.
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'dbVersion'"), "V90.1-20300102\n");

    // A list entry that is no plain name is refused before anything runs.
    EXPECT_THROW(query("CALL proc_call_procedures('test_step_a`(); DROP TABLE step_runs; -- ')"), std::runtime_error);
    // The rows are a, b and b. That the query succeeds also shows the table was not dropped, and
    // the count that test_step_a did not run again.
    EXPECT_EQ(query("SELECT COUNT(*) FROM step_runs"), "3\n");

    // Puts the old version back for the tests that share this database. The insert adds the
    // opening quote to the value without its newline, and the closing quote starts the next
    // literal.
    query("UPDATE config SET value = " + before.substr(0, before.size() - 1).insert(0, "'") +
          "' WHERE name = 'dbVersion'; DROP TABLE step_runs; DROP PROCEDURE test_step_a; DROP PROCEDURE test_step_b");
}

TEST_F(UpdateRoutines, ProgressConfigRequestsRetriesAndDebugLines)
{
    query("DELETE FROM debug_table; CALL report_update_progress('first'); CALL report_update_progress('second')");
    // The table keeps the latest text alone, while debug_table collects both.
    EXPECT_EQ(query("SELECT progress FROM update_progress"), "second\n");
    EXPECT_EQ(query("SELECT message FROM debug_table ORDER BY id"), "Progress: first\nProgress: second\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM debug_table WHERE db_name = DATABASE() AND connection_id IS NOT NULL AND "
                    "time <= UTC_TIMESTAMP(3)"),
              "2\n");
    query("CALL clear_update_progress()");
    EXPECT_EQ(query("SELECT COUNT(*) FROM update_progress"), "0\n");

    // The second call must replace the value. Had it added another row, the query below would
    // print two lines.
    query("CALL set_in_config('updateUserSettingsAndPresets_2_3', '1'); CALL "
          "set_in_config('updateUserSettingsAndPresets_2_3', '2')");
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'updateUserSettingsAndPresets_2_3'"), "2\n");
    query("DELETE FROM config WHERE name = 'updateUserSettingsAndPresets_2_3'");

    // The doubled quotes are SQL's way to write a quote inside the string handed to execSql.
    query("CALL execSql('INSERT INTO config (name, value) VALUES (''viaExecSql'', ''x'')')");
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'viaExecSql'"), "x\n");
    // An error inside the dynamic statement has to reach the caller and not be swallowed by the
    // routine.
    EXPECT_THROW(query("CALL execSql('INSERT INTO no_such_table VALUES (1)')"), std::runtime_error);
    query("DELETE FROM config WHERE name = 'viaExecSql'");

    EXPECT_EQ(query("SELECT fnGetSettings_MaxRetry(), fnGetSettings_SleepAfterTimeout(), "
                    "fnGetSettings_MaxSleepAfterDeadlock(), fnGetSettings_DumpDeadlockEnabled()"),
              "10\t1\t100\t1\n");
    // Retry n waits 1 to 2^n seconds; 400 draws miss one of the 8 values with a chance below 1e-22.
    EXPECT_EQ(query("SELECT MIN(d), MAX(d), COUNT(DISTINCT d) FROM (SELECT fnCalculateRetryDelaySec(3, NULL) AS d "
                    "FROM seq_1_to_400) AS delays"),
              "1\t8\t8\n");
    // A seed repeats its draw.
    EXPECT_EQ(query("SELECT fnRandom(7, 999) = fnRandom(7, 999)"), "1\n");
    // A range this large is refused with an error, where 999 was accepted just above.
    EXPECT_THROW(query("SELECT fnRandom(1, 1000000)"), std::runtime_error);

    // Without the debug table a debug line is dropped, never an error.
    query("RENAME TABLE debug_table TO debug_table_aside");
    EXPECT_NO_THROW(query("CALL printDebug('lost')"));
    // Other tests read debug_table, so it must get its name back.
    query("RENAME TABLE debug_table_aside TO debug_table");
}

}  // namespace
