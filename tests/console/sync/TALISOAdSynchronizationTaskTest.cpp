#include "console/sync/TALISOAdSynchronizationTask.h"
#include "common/scheduler/PeriodicTaskStartError.h"
#include "common/utils/UuidText.h"
#include "tests/console/sync/SyncSettingsFixture.h"
#include "tests/support/RealTime.h"

namespace taliso_ad_synchronization_task_test
{

using synctest::SyncSettingsTest;

const boost::uuids::uuid kExisting = utils::parseUuid("11111111-2222-3333-4444-555555555555");
const boost::uuids::uuid kOther = utils::parseUuid("99999999-2222-3333-4444-555555555555");
const boost::uuids::uuid kCreated = utils::parseUuid("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
const std::string kCreate = "create User Synchronization (VQ) / Korvan Sentivar Generated User Synchronization Task";

class TALISOAdSynchronizationTaskTest : public SyncSettingsTest
{
protected:
    std::unique_ptr<console_sync::TALISOAdSynchronizationTask> makeTask()
    {
        return std::make_unique<console_sync::TALISOAdSynchronizationTask>(
            log, "TALISOAdSynchronizationTask", *configuration, &connector, vqtest::realTime());
    }
};

TEST_F(TALISOAdSynchronizationTaskTest, TheConsoleTaskIsRunRecreatedOrLeftAloneByItsState)
{
    struct Case
    {
        const char* name;
        std::vector<taliso::ServerTaskInfo> tasks;
        std::vector<std::string> calls;
        bool recreatedLine;
    };
    const std::string runExisting = "run " + boost::uuids::to_string(kExisting);
    const std::string runCreated = "run " + boost::uuids::to_string(kCreated);
    const std::string name = "User Synchronization (VQ)";
    const Case cases[] = {
        {"no task yet", {}, {kCreate, runCreated}, false},
        {"scheduled", {{kExisting, name, 10, 0, 0}}, {}, false},
        {"running", {{kExisting, name, 20, 0, 0}}, {}, false},
        {"finished", {{kExisting, name, 30, 0, 0}}, {runExisting}, false},
        {"failed nine times", {{kExisting, name, 40, 0, 9}}, {runExisting}, false},
        {"failed ten times",
         {{kExisting, name, 40, 0, 10}},
         {"remove " + boost::uuids::to_string(kExisting), kCreate, runCreated},
         true},
        {"unknown state", {{kExisting, name, 50, 0, 0}}, {kCreate, runCreated}, false},
        {"other names only", {{kExisting, "Nightly report", 30, 0, 0}}, {kCreate, runCreated}, false},
        {"the first of two with the name",
         {{kExisting, name, 30, 0, 0}, {kOther, name, 10, 0, 0}},
         {runExisting},
         false},
    };
    for (const auto& c : cases)
    {
        connector.taskCalls.clear();
        log.clear();
        connector.onServerTasks = [&] { return synctest::ready(c.tasks); };
        connector.onCreateTask = [] { return synctest::ready(kCreated); };
        makeTask()->run();
        EXPECT_EQ(connector.taskCalls, c.calls) << c.name;
        EXPECT_EQ(linesAt(Error).size(), c.recreatedLine ? 1u : 0u) << c.name;
        if (c.recreatedLine)
        {
            EXPECT_EQ(linesAt(Error)[0],
                      "Korvan Orvel: users synchronization task exceeded failures count and was recreated");
        }
    }
}

TEST_F(TALISOAdSynchronizationTaskTest, FailuresToCreateOrToReachTheConsoleAreDebugLinesOnly)
{
    const std::string failedLine = "Korvan Orvel: failed while trying to create/execute users synchronization task";
    // The console cannot create the task: a nil id.
    auto task = makeTask();
    task->run();
    EXPECT_EQ(connector.taskCalls, std::vector<std::string>{kCreate});
    EXPECT_EQ(linesAt(Debug), std::vector<std::string>{failedLine});

    log.clear();
    connector.taskCalls.clear();
    connector.onServerTasks = [] {
        return synctest::failed<std::vector<taliso::ServerTaskInfo>>(synctest::consoleError());
    };
    task->run();
    EXPECT_TRUE(connector.taskCalls.empty());
    EXPECT_EQ(linesAt(Debug), std::vector<std::string>{failedLine});
    EXPECT_TRUE(linesAt(Error).empty());
}

TEST_F(TALISOAdSynchronizationTaskTest, FrequencyAcceptsBareHours)
{
    struct Case
    {
        const char* ini;
        std::int64_t minutes;
    };
    const Case cases[] = {
        {"", 8 * 60},
        {"[Server]\nAdSynchFrequency=3\n", 3 * 60},
        {"[Server]\nAdSynchFrequency=90m\n", 90},
    };
    for (const auto& c : cases)
    {
        settings(c.ini);
        EXPECT_EQ(makeTask()->interval().count(), c.minutes * utils::kTicksPerMinute) << c.ini;
    }
}

TEST_F(TALISOAdSynchronizationTaskTest, AnHourOffsetPlacesTheFirstRunAfterMidnightWithinOneInterval)
{
    settings("[Server]\nAdSynchFrequency=8h\nAdSynchHourOffsetFromMidnight=3\n");
    const auto before = utils::nowTicks();
    auto task = makeTask();
    ASSERT_TRUE(task->firstRun().has_value());
    EXPECT_GE(*task->firstRun(), before);
    EXPECT_LT(*task->firstRun() - before, utils::Ticks(8 * utils::kTicksPerHour));
    ASSERT_EQ(linesAt(Info).size(), 1u);
    EXPECT_EQ(linesAt(Info)[0].rfind("TALISOAdSynchronizationTask sheduled at: ", 0), 0u);

    // Midnight has passed and a zero interval cannot move the run forward: the task cannot start.
    settings("[Server]\nAdSynchFrequency=0\nAdSynchHourOffsetFromMidnight=0\n");
    EXPECT_THROW(makeTask(), utils::PeriodicTaskStartError);
}

}  // namespace taliso_ad_synchronization_task_test
