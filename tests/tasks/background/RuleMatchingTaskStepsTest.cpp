// The rule matching task's steps over fakes of the areas it calls, for the runs that store no alarm: a window
// without events completes after one step, and a task that is not stored ends without one. What the task stores
// for the events it evaluates, on its own connection and in its own transaction, stays with its test over MariaDB
// (RuleMatchingTaskTest).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/vocabulary/tasks/TaskVocabulary.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "events/reporters/IAlarmReporter.h"
#include "support/FakeBackgroundTasksData.h"
#include "support/FakeComputersData.h"
#include "support/FakeContentTranslationsData.h"
#include "support/FakeDatabaseServerData.h"
#include "support/FakeEventSearchData.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeProcessesData.h"
#include "support/FakeTreeNode.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingReporter.h"
#include "support/RecordingTelemetry.h"
#include "support/ShippedCatalogue.h"
#include "support/StatementRecordingConnection.h"
#include "support/TempDir.h"
#include "tasks/background/RuleMatchingTask.h"
#include "tasks/groups/IGroupsCacheRead.h"
#include "tests/tasks/background/SameRuleBodies.h"
#include "tests/tasks/background/UnreadStoredEvents.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace rule_matching_steps_test
{

// Runs the task on the test's own thread over fakes held in memory, and checks which of them it
// used. The stored record is the state they share: the task gets a copy of it, hands its progress
// back through an update, and the observed task reads the record again after the step. The fixture
// fills that record and builds the configuration before a task is made, then hands its fakes to
// the task through two factories, so a test can look at them once run() has returned.
constexpr int kRoot = 1;

// The stored task as its row keeps it: what a progress update stores and the state, which only a change of
// state sets. No row while stored is false.
class StoredTask : public vqtest::FakeBackgroundTasksData
{
public:
    // Gives a fresh copy, so what the task changes in its own info reaches the record only through
    // updateBackgroundTaskProgress. Another id, or stored being false, gives null.
    std::unique_ptr<da::BackgroundTaskInfo> getBackgroundTask(std::int32_t id, bool) override
    {
        script.call<void>("getBackgroundTask");
        return stored && id == record.taskId ? std::make_unique<da::RuleMatchingTaskInfo>(record) : nullptr;
    }
    void updateBackgroundTaskProgress(const da::BackgroundTaskInfo& info) override
    {
        script.call<void>("updateBackgroundTaskProgress");
        // A cast to a reference throws std::bad_cast for the info of another kind of task, so a
        // wrong type cannot pass unnoticed.
        const auto& given = dynamic_cast<const da::RuleMatchingTaskInfo&>(info);
        // Capped at 100: a given progress of 250 is kept as 100.
        record.progress = std::min<std::uint32_t>(given.progress, 100);
        // Just the counters and the position are taken over; the name, the rules and the dates
        // stay as the fixture set them.
        record.alarmsRaised = given.alarmsRaised;
        record.totalAlarms = given.totalAlarms;
        record.firstObjectId = given.firstObjectId;
        record.currentObjectId = given.currentObjectId;
        record.lastObjectId = given.lastObjectId;
    }
    // Keeps the states in the order they were set, which lets a test check the whole sequence. The
    // record itself is not touched, and an id other than the record's gives false.
    bool setBackgroundTaskState(std::int32_t id, da::BackgroundTaskState state, const da::AuditActor*) override
    {
        script.call<void>("setBackgroundTaskState");
        states.push_back(state);
        return id == record.taskId;
    }

    // Cleared by a test before run() to make the lookup find nothing.
    bool stored = true;
    da::RuleMatchingTaskInfo record;
    std::vector<da::BackgroundTaskState> states;
};

// The root is whatever node the fixture registers under kRoot, so that entry has to be there
// before a task asks for it.
class Groups : public vqtest::FakeGroupsManager
{
public:
    groups::INodePtr getRoot() override { return findById(kRoot); }
};

// Answers each lookup with null or an empty list, as a cache that holds no node would.
class NoGroupsCache : public groups::IGroupsCacheRead
{
public:
    groups::INodePtr findByKey(const da::NodeInfo&) const override { return nullptr; }
    groups::INodePtr findByUuid(const boost::uuids::uuid&) const override { return nullptr; }
    groups::INodePtr findById(int) const override { return nullptr; }
    std::vector<groups::INodePtr> findAllByName(const std::u16string&) const override { return {}; }
    groups::INodePtr findCompanyGroupByTenant(const da::NodeUuid&) const override { return nullptr; }
};

// The counter is atomic, so reports from more than one thread would not lose a count.
class CountingAlarmReporter : public events::IAlarmReporter
{
public:
    void report(const da::AlarmReportingInfo&) override { ++lines; }
    std::atomic<int> lines{0};
};

// The task with the progress it stored after every step.
class ObservedTask : public tasks::RuleMatchingTask
{
public:
    // Takes the id from the stored record and a step of 100,000 ids. The record is kept by
    // reference, so it must outlive the task; the fixture owns it, and the tests' tasks are locals
    // that go first.
    ObservedTask(Data data, IReporting& reporting, const utils::ConfigurationManager& configuration,
                 tasks::RuleMatchingServices services, const StoredTask& stored)
        : RuleMatchingTask(stored.record.taskId, false, std::move(data), reporting, configuration, services, 100'000),
          m_stored(stored)
    {
    }

    // Calls the thread's body directly: the steps run on the calling thread, and all results are
    // there when it returns.
    void run()
    {
        threadBody([](int, bool) {});
    }

    std::vector<std::uint32_t> progress;

protected:
    bool runLoopBody() override
    {
        // The real step comes first, so the value read afterwards is what this step stored. Its
        // result is passed on unchanged, which leaves the number of steps to the task.
        const bool more = RuleMatchingTask::runLoopBody();
        // Added even when the step stored nothing, so the size of the list is the number of steps.
        progress.push_back(m_stored.record.progress);
        return more;
    }

private:
    const StoredTask& m_stored;
};

class RuleMatchingTaskStepsTest : public ::testing::Test
{
protected:
    RuleMatchingTaskStepsTest()
    {
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // the configuration below is built from it. The setting leads to the "old implementation"
        // line that the first test looks for.
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\nEnableSqlBackgroundTasks=false\n";
        configuration.emplace(log, dir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server);
        groupsManager.nodes[kRoot] = std::make_shared<vqtest::FakeTreeNode>(kRoot, da::NodeInfo(u"All", {}));
        rules->body = "<rule><description><name>r</name><category>Test</category></description><actions><action "
                      "name=\"TriggerDetection\"/></actions><definition><process><condition component=\"ProcessInfo\" "
                      "property=\"CommandLine\" condition=\"contains\" value=\"--instance 3\"/></process>"
                      "</definition></rule>";
        // A reference into the shared row: these values are what getBackgroundTask later copies.
        da::RuleMatchingTaskInfo& record = stored->record;
        record.taskId = 9;
        record.name = "nothing then";
        record.rules = {1};
        record.groupId = kRoot;
        // tm_year counts from 1900 and tm_mon is 0 for January, so the window runs from 1 to 2
        // January 1990.
        record.fromDate = std::tm{.tm_mday = 1, .tm_year = 90};
        record.toDate = std::tm{.tm_mday = 2, .tm_year = 90};
    }

    std::unique_ptr<ObservedTask> task()
    {
        tasks::RuleMatchingTask::Data data{
            [this] {
                // The fakes a test inspects are shared with the fixture; the others are made anew
                // on each call.
                return std::make_tuple(
                    std::shared_ptr<da::IBackgroundTasksData>(stored), std::shared_ptr<da::IStoredRulesData>(rules),
                    std::make_shared<vqtest::FakeContentTranslationsData>(),
                    std::make_shared<vqtest::FakeEventSearchData>(), std::shared_ptr<da::IComputersData>(computers),
                    std::make_shared<vqtest::FakeDatabaseServerData>(), std::make_shared<vqtest::FakeProcessesData>());
            },
            [this] {
                // Counted so that a test can tell whether the task asked for a connection at all.
                ++connections;
                return std::shared_ptr<dbc::Connection>(connection);
            }};
        return std::make_unique<ObservedTask>(std::move(data), log, *configuration,
                                              tasks::RuleMatchingServices{*configuration, moduleInfo, groupsManager,
                                                                          telemetry, *statements, groupsCache, reporter,
                                                                          events, utils::defaultTimeSource()},
                                              *stored);
    }

    vqtest::TempDir dir{"vq-rulematchsteps"};
    vqtest::RecordingReporter log;
    // Optional because it can be built only after the constructor has written its file.
    std::optional<utils::ConfigurationManager> configuration;
    // The same catalogue gives the task its statements and the test the texts it expects.
    std::unique_ptr<dbc::SqlStatementsHandler> statements = vqtest::shippedMySqlCatalogue();
    std::shared_ptr<StoredTask> stored = std::make_shared<StoredTask>();
    std::shared_ptr<vqtest::SameRuleBodies> rules = std::make_shared<vqtest::SameRuleBodies>();
    std::shared_ptr<vqtest::FakeComputersData> computers = std::make_shared<vqtest::FakeComputersData>();
    std::shared_ptr<vqtest::StatementRecordingConnection> connection =
        std::make_shared<vqtest::StatementRecordingConnection>();
    int connections = 0;
    vqtest::NullModuleInfoCache moduleInfo;
    Groups groupsManager;
    NoGroupsCache groupsCache;
    vqtest::RecordingTelemetry telemetry;
    CountingAlarmReporter reporter;
    vqtest::UnreadStoredEvents events;
};

// Follows one run from loading the rule to the completed state, with nothing found on the way.
TEST_F(RuleMatchingTaskStepsTest, AnEmptyWindowCompletesAfterOneStep)
{
    // No stored event lies in the window: its range gives no ids.
    auto run = task();
    run->run();
    EXPECT_EQ(rules->loaded, std::vector<int>{1});
    EXPECT_EQ(computers->script.count("getEventIdRangeFromTimestampRange"), 1u);
    EXPECT_TRUE(log.contains("Rule matching task (ID: 9) will be performed using old implementation"));
    EXPECT_EQ(events.reads, 1) << "the one step reads the window's events";
    // A single entry of 100 means that the first step already reached the end.
    EXPECT_EQ(run->progress, std::vector<std::uint32_t>{100});
    EXPECT_EQ(stored->states, std::vector<da::BackgroundTaskState>{da::BackgroundTaskState::Completed});
    EXPECT_EQ(stored->record.progress, 100u);
    EXPECT_EQ(stored->record.alarmsRaised, 0u);
    EXPECT_EQ(stored->record.totalAlarms, 0u);
    // Zero lines, in agreement with the two zero counters in the record.
    EXPECT_EQ(reporter.lines, 0);
    // The step's state and position are committed together, in a transaction of their own.
    EXPECT_EQ(connection->texts(),
              (std::vector<std::string>{statements->getStatement(dbc::sqlStatement<"START_TRANSACTION">()).text,
                                        statements->getStatement(dbc::sqlStatement<"COMMIT">()).text}));
    EXPECT_TRUE(log.contains("Rule matching task (ID: 9) finished in"));
}

TEST_F(RuleMatchingTaskStepsTest, ATaskThatIsNotStoredEndsWithoutAStep)
{
    // Set before run(), since the lookup checks the flag when the task asks for its row.
    stored->stored = false;
    auto run = task();
    run->run();
    // Its only step found nothing to do and stored nothing.
    EXPECT_EQ(run->progress.size(), 1u);
    EXPECT_EQ(stored->script.count("updateBackgroundTaskProgress"), 0u);
    EXPECT_TRUE(stored->states.empty());
    // The run ends before the rules are loaded, so the missing row costs no further reads.
    EXPECT_TRUE(rules->loaded.empty());
    EXPECT_EQ(events.reads, 0);
    EXPECT_EQ(connections, 0) << "no alarm is stored";
}

}  // namespace rule_matching_steps_test
