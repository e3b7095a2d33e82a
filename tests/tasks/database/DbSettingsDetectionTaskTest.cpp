/*
 * Runs the settings check against a fake variables table and compares what it raises and logs. The
 * fixture refills the table and redirects the catalogue's lookup statement to it, so each test
 * only edits rows or the statement before calling task(). The outcome is read back from the
 * recording notifications and from the log. Three outcomes are covered: settings that are on, a
 * setting that has no row, and a failing query.
 */
#include <gtest/gtest.h>

#include "tasks/database/DbSettingsDetectionTask.h"
#include "tests/tasks/database/RecordingNotifications.h"
#include "tests/tasks/database/TaskFixture.h"

namespace
{

// The server's settings come from a table the test fills, so that no global setting of the shared server
// has to change.
class SettingsCheck : public taskstest::TaskTest
{
protected:
    void SetUp() override
    {
        // The table is dropped and rebuilt for each test, so rows that one test updates or deletes
        // do not reach the next.
        TaskTest::SetUp();
        query("DROP TABLE IF EXISTS fake_variables; CREATE TABLE fake_variables (name VARCHAR(64), value VARCHAR(64));"
              "INSERT INTO fake_variables VALUES ('innodb_flush_log_at_trx_commit', '2'),"
              "('innodb_buffer_pool_size', '4000000000'), ('open_files_limit', '50000'), ('thread_stack', '299008'),"
              "('event_scheduler', 'ON'), ('local_infile', 'ON'), ('general_log', '1'), ('slow_query_log', 'OFF'),"
              "('log_bin', 'OFF'), ('wait_timeout', '28800'), ('max_connections', '500'),"
              "('innodb_log_file_size', '2000000000'), ('innodb_redo_log_capacity', '2000000000')");
        // The replacement must keep the '{}' where the setting's name goes and return the name and
        // value columns in this order.
        catalogue->replace(dbc::sqlStatement<"GET_VARIABLE">(),
                           "SELECT name, value FROM fake_variables WHERE name = '{}'");
    }

    taskstest::RecordingNotifications notifications;
};

TEST_F(SettingsCheck, ASettingThatIsOnIsNotifiedWithItsValueOnEveryRun)
{
    // The task works on the fixture's own catalogue, so the statement replaced in SetUp is the one
    // it runs.
    tasks::DbSettingsDetectionTask task(log, &notifications, da::supplyConnection(factory),
                                        da::supplyDataArea<da::IDatabaseServerData>(factory), *catalogue,
                                        *configuration, clock);
    EXPECT_EQ(task.interval(), utils::Ticks(8 * utils::kTicksPerHour));
    // Of the starting rows, event_scheduler and local_infile are ON as well, yet general_log alone
    // is expected.
    task.task();
    // wait_timeout is unsuitable too, but it is not a setting that is on.
    EXPECT_EQ(notifications.settings, std::vector<std::string>{"general_log 1"});
    // The second run repeats the notification, so the task does not remember what it has already
    // raised.
    task.task();
    EXPECT_EQ(notifications.settings, (std::vector<std::string>{"general_log 1", "general_log 1"}));

    // The value may be spelled 1 or ON: general_log was raised as 1, and these two are raised as
    // ON.
    query("UPDATE fake_variables SET value = 'OFF' WHERE name = 'general_log';"
          "UPDATE fake_variables SET value = 'ON' WHERE name IN ('slow_query_log', 'log_bin')");
    notifications.settings.clear();
    task.task();
    EXPECT_EQ(notifications.settings, (std::vector<std::string>{"slow_query_log ON", "log_bin ON"}));
}

TEST_F(SettingsCheck, ACheckThatCannotReadASettingRaisesNothing)
{
    // general_log is still 1 and log_bin is now ON, so an ordinary run would raise both; the one
    // missing row is enough to hold them back.
    query("UPDATE fake_variables SET value = 'ON' WHERE name = 'log_bin'; DELETE FROM fake_variables WHERE name = "
          "'max_connections'");
    tasks::DbSettingsDetectionTask task(log, &notifications, da::supplyConnection(factory),
                                        da::supplyDataArea<da::IDatabaseServerData>(factory), *catalogue,
                                        *configuration, clock);
    task.task();
    EXPECT_TRUE(notifications.settings.empty());
    EXPECT_TRUE(log.contains("Unable to get setting of 'max_connections'"));
}

TEST_F(SettingsCheck, ADatabaseErrorIsLoggedAndEndsTheRun)
{
    // The error comes from the database itself here, not from an empty result, and task() has to
    // keep it from reaching its caller.
    catalogue->replace(dbc::sqlStatement<"GET_VARIABLE">(), "SELECT name, value FROM no_such_table WHERE name = '{}'");
    tasks::DbSettingsDetectionTask task(log, &notifications, da::supplyConnection(factory),
                                        da::supplyDataArea<da::IDatabaseServerData>(factory), *catalogue,
                                        *configuration, clock);
    EXPECT_NO_THROW(task.task());
    EXPECT_TRUE(notifications.settings.empty());
    EXPECT_TRUE(log.contains("no_such_table"));
}

}  // namespace
