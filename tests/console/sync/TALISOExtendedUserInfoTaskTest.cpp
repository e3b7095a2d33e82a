/*
 * Runs the extended user info task in two settings: over a real t_users table, with test SQL put
 * into the statement catalogue, and over a fake data area that can refuse a statement. In the
 * database tests stale rows are planted, a connector callback plays the console, and after run()
 * the table, the recorded calls and the log are checked. Stored and touched users both get a fresh
 * update time, so the stale count falls as chunks are finished. The logic tests need no rows and
 * look at error reporting and at how the configured frequency sets the run interval.
 */
#include "console/sync/TALISOExtendedUserInfoTask.h"
#include "support/FakeConsoleSyncData.h"
#include "tests/console/sync/SyncFixture.h"
#include "tests/support/RealTime.h"

namespace taliso_extended_user_info_task_test
{

using synctest::SyncTest;

// Directory users as a test table with the statements the task's data access runs over it.
class TALISOExtendedUserInfoTaskTest : public SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        // The table can outlive a test, so it is created only when absent and then emptied; rows
        // left by another test would shift the chunk sizes and the stale count.
        query("CREATE TABLE IF NOT EXISTS t_users (sid VARCHAR(64) PRIMARY KEY, real_name VARCHAR(100) NULL,"
              " job VARCHAR(200) NULL, org VARCHAR(200) NULL, description VARCHAR(200) NULL, updated DATETIME);"
              "DELETE FROM t_users");
        // The parameter is an age in minutes. Ordering by sid makes the chunks predictable, which
        // the check on the first name of the third chunk relies on.
        catalogue.replace(dbc::sqlStatement<"GET_USERS_WITH_STALE_AD_INFO">(),
                          "SELECT sid FROM t_users WHERE updated < UTC_TIMESTAMP() - INTERVAL ? MINUTE ORDER BY sid");
        // An unknown sid is inserted, and a known one has all four attributes overwritten, with
        // NULL too where the answer has none. Either way the update time becomes the current one,
        // so the user is no longer stale. The parameters bind in the order sid, real name, job,
        // org, description.
        catalogue.replace(
            dbc::sqlStatement<"PROC_ADD_USER_INFO">(),
            "INSERT INTO t_users (sid, real_name, job, org, description, updated)"
            " VALUES (?, ?, ?, ?, ?, UTC_TIMESTAMP()) ON DUPLICATE KEY UPDATE real_name = VALUES(real_name),"
            " job = VALUES(job), org = VALUES(org), description = VALUES(description),"
            " updated = VALUES(updated)");
        // Moves only the time and leaves the attributes alone, so a user the console does not know
        // is not asked about again until the row has aged.
        catalogue.replace(dbc::sqlStatement<"TOUCH_USERS">(),
                          "UPDATE t_users SET updated = UTC_TIMESTAMP() WHERE sid = ?");
    }

    // Users last refreshed two days ago: stale under the one-day default.
    void addStaleUsers(int count)
    {
        // One INSERT carries all rows, with a comma before each but the first. The count must be
        // at least one, since VALUES with no row after it is not valid SQL.
        std::string values;
        // Five padded digits make text order equal number order, so u00999 sorts before u01000.
        for (int i = 0; i < count; ++i)
            values += fmt::format("{}('u{:05}', UTC_TIMESTAMP() - INTERVAL 2 DAY)", i == 0 ? "" : ",", i);
        query("INSERT INTO t_users (sid, updated) VALUES " + values);
    }

    // The count comes back as the query's text with its line end, so callers compare with "0\n"
    // and not with a number.
    std::string staleCount() const
    {
        return query("SELECT COUNT(*) FROM t_users WHERE updated < UTC_TIMESTAMP() - INTERVAL 1 DAY");
    }

    std::unique_ptr<console_sync::TALISOExtendedUserInfoTask> makeTask()
    {
        return std::make_unique<console_sync::TALISOExtendedUserInfoTask>(
            log, "TALISOExtendedUserInfoTask", *configuration, &connector,
            da::supplyDataArea<da::IConsoleSyncData>(factory), vqtest::realTime());
    }
};

TEST_F(TALISOExtendedUserInfoTaskTest, AsksInChunksStoresTheAnswersAndTouchesTheUsersTheConsoleDoesNotKnow)
{
    // With 2000 names to a chunk, 4500 users make calls of 2000, 2000 and 500.
    addStaleUsers(4500);
    // The console knows every hundredth user, and adds one it was not asked about.
    connector.onUsersInfo = [](const std::vector<std::string>& names) {
        std::vector<taliso::AdExtendedUserInfo> answers;
        // Names from u00000 to u04400 in steps of 100 match: 20 in each full chunk and 5 in the
        // last, 45 in all.
        for (const auto& name : names)
            if (name.ends_with("00"))
                answers.push_back({name, "Full " + name, name + "@example.org", "+1 555", "Research"});
        // Only the first chunk starts with u00000, so the outsider is answered once and the stored
        // total is 45 + 1 = 46. Its absent attributes end up as NULL.
        if (names.front() == "u00000")
            answers.push_back({"outsider", "Out Sider", std::nullopt, std::nullopt, std::nullopt});
        return synctest::ready(std::move(answers));
    };
    auto task = makeTask();
    task->run();

    ASSERT_EQ(connector.usersInfoCalls.size(), 3u);
    EXPECT_EQ(connector.usersInfoCalls[0].size(), 2000u);
    EXPECT_EQ(connector.usersInfoCalls[1].size(), 2000u);
    EXPECT_EQ(connector.usersInfoCalls[2].size(), 500u);
    EXPECT_EQ(connector.usersInfoCalls[2].front(), "u04000");
    EXPECT_EQ(staleCount(), "0\n");
    // The answer's first attribute goes to the real name, its second to the description.
    EXPECT_EQ(query("SELECT real_name, job, org, description FROM t_users WHERE sid = 'u00300'"),
              "Full u00300\t+1 555\tResearch\tu00300@example.org\n");
    // This user was asked for but not answered, so only its time moved and the attributes stay as
    // they were inserted.
    EXPECT_EQ(query("SELECT real_name, job, org, description FROM t_users WHERE sid = 'u00301'"),
              "NULL\tNULL\tNULL\tNULL\n");
    EXPECT_EQ(query("SELECT real_name, job FROM t_users WHERE sid = 'outsider'"), "Out Sider\tNULL\n");

    EXPECT_TRUE(log.contains("TALISOExtendedUserInfoTask: number of users queried: 4500"));
    // 45 known users plus the outsider; the other 4455 asked-for users are touched.
    EXPECT_TRUE(log.contains("TALISOExtendedUserInfoTask: Updated 46 users' info and touched 4455 in "));
    EXPECT_TRUE(
        log.contains("TALISOExtendedUserInfoTask: Korvan Orvel query for extended user info was completed in "));

    // Nothing is stale any more: the next run asks nothing.
    log.clear();
    task->run();
    EXPECT_EQ(connector.usersInfoCalls.size(), 3u);
    // A run that finds no stale user writes no line at all, not even totals of zero.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TALISOExtendedUserInfoTaskTest, AConsoleFailureKeepsWhatWasStoredAndLeavesTheRestStale)
{
    addStaleUsers(2500);
    int calls = 0;
    connector.onUsersInfo = [&](const std::vector<std::string>&) {
        // The first chunk of 2000 succeeds with an empty answer, so all its users are touched. The
        // second call fails, and its 500 users stay stale for a later run.
        if (++calls == 2)
            return synctest::failed<std::vector<taliso::AdExtendedUserInfo>>(synctest::consoleError("timed out"));
        return synctest::ready(std::vector<taliso::AdExtendedUserInfo>{});
    };
    auto task = makeTask();
    task->run();

    EXPECT_EQ(staleCount(), "500\n");
    const auto errors = linesAt(Error);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks a prefix and leaves open
    // what follows it in the line.
    EXPECT_EQ(errors[0].rfind("Korvan Orvel: Error occurred while getting extended user info from Korvan Orvel. "
                              "timed out",
                              0),
              0u)
        << errors[0];
    // The totals reached before the failure are still written.
    EXPECT_TRUE(log.contains("TALISOExtendedUserInfoTask: Updated 0 users' info and touched 2000 in "));
}

// The task's own decisions over a fake of the console sync area: no user is stale unless a test says so.
class TALISOExtendedUserInfoTaskLogicTest : public synctest::SyncSettingsTest
{
protected:
    std::unique_ptr<console_sync::TALISOExtendedUserInfoTask> makeTask()
    {
        return std::make_unique<console_sync::TALISOExtendedUserInfoTask>(
            log, "TALISOExtendedUserInfoTask", *configuration, &connector,
            [this] { return std::shared_ptr<da::IConsoleSyncData>(users); }, vqtest::realTime());
    }

    // The fixture keeps its own reference to the fake that the task receives, so a test can script
    // the very object the task will call.
    std::shared_ptr<vqtest::FakeConsoleSyncData> users = std::make_shared<vqtest::FakeConsoleSyncData>();
};

TEST_F(TALISOExtendedUserInfoTaskLogicTest, AStatementFailureIsReportedAndTheRunEnds)
{
    users->script.refuse("getUsersWithStaleADInfo");
    auto task = makeTask();
    task->run();
    EXPECT_TRUE(connector.usersInfoCalls.empty());
    EXPECT_EQ(linesAt(Error).size(), 1u);
}

TEST_F(TALISOExtendedUserInfoTaskLogicTest, FrequencyAcceptsBareSecondsAndTheTaskRunsEveryQuarterOfIt)
{
    struct Case
    {
        const char* ini;
        std::int64_t frequencyMs;
    };
    // A bare number counts as seconds, so 2 gives 2000 ms, while 2d gives 172,800,000 ms. A
    // missing value and an unreadable one both fall back to one day.
    const Case cases[] = {
        {"", 86'400'000},
        {"[Server]\nAdInfoUpdateFrequency=2\n", 2000},
        {"[Server]\nAdInfoUpdateFrequency=2d\n", 2 * 86'400'000},
        {"[Server]\nAdInfoUpdateFrequency=often\n", 86'400'000},
    };
    for (const auto& c : cases)
    {
        // The settings are loaded before makeTask, because the task is handed the configuration
        // when it is constructed.
        settings(c.ini);
        auto task = makeTask();
        EXPECT_EQ(task->updateFrequency().count(), c.frequencyMs * utils::kTicksPerMillisecond) << c.ini;
        // The quarter is taken in ticks: one day gives an interval of 21,600,000 ms, or six hours,
        // and two seconds give 500 ms.
        EXPECT_EQ(task->interval().count(), c.frequencyMs * utils::kTicksPerMillisecond / 4) << c.ini;
    }
}

}  // namespace taliso_extended_user_info_task_test
