// The resolve-exclusions task's steps over fakes of the areas it calls: the detections cached once per rule, one
// rule re-evaluated per step with its progress stored after it, a stopped task going on with the rule it was at,
// and a restart collecting the detections again. Whether a detection is resolved, and why, depends on the stored
// events the rule engine reads; that stays with the task's test over MariaDB (ResolveExclusionsTaskTest).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/vocabulary/tasks/TaskVocabulary.h"
#include "db/access/Exclusion.h"
#include "db/access/ReevaluatedRuleInfo.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "support/FakeAlarmDashboardsData.h"
#include "support/FakeAlarmLookupsData.h"
#include "support/FakeBackgroundTasksData.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTargetsForRulesAndExclusions.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingReporter.h"
#include "support/RecordingTelemetry.h"
#include "support/TempDir.h"
#include "tasks/background/ResolveExclusionsTask.h"
#include "tests/tasks/background/SameRuleBodies.h"
#include "tests/tasks/background/UnreadStoredEvents.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace resolve_exclusions_steps_test
{

constexpr std::int32_t kExclusion = 40;

// The stored task as its row keeps it: what a progress update stores and the state, which only a change of
// state sets; the detections cache as the test scripts it, and the rules cached into it.
class StoredTask : public vqtest::FakeBackgroundTasksData
{
public:
    std::unique_ptr<da::BackgroundTaskInfo> getBackgroundTask(std::int32_t id, bool) override
    {
        script.call<void>("getBackgroundTask");
        return id == record.taskId ? std::make_unique<da::ResolveExclusionsTaskInfo>(record) : nullptr;
    }
    void updateBackgroundTaskProgress(const da::BackgroundTaskInfo& info) override
    {
        script.call<void>("updateBackgroundTaskProgress");
        const auto& given = dynamic_cast<const da::ResolveExclusionsTaskInfo&>(info);
        record.progress = std::min<std::uint32_t>(given.progress, 100);
        record.currentRuleId = given.currentRuleId;
        record.auxCounter = given.auxCounter;
        record.detectionsCached = given.detectionsCached;
    }
    bool setBackgroundTaskState(std::int32_t id, da::BackgroundTaskState state, const da::AuditActor*) override
    {
        script.call<void>("setBackgroundTaskState");
        states.push_back(state);
        record.state = state;
        return id == record.taskId;
    }
    void cacheRuleDetectionsToReevaluate(std::int32_t, bool andFlag, std::int32_t ruleId,
                                         const std::vector<std::shared_ptr<groups::INode>>&) override
    {
        script.call<void>("cacheRuleDetectionsToReevaluate");
        cached.emplace_back(ruleId, andFlag);
    }
    std::map<std::int32_t, da::ReevaluatedRuleInfo> fetchRuleDetectionsToReevaluate(std::int32_t, std::int32_t) override
    {
        script.call<void>("fetchRuleDetectionsToReevaluate");
        return detections;
    }

    da::ResolveExclusionsTaskInfo record;
    std::map<std::int32_t, da::ReevaluatedRuleInfo> detections;
    std::vector<da::BackgroundTaskState> states;
    std::vector<std::pair<std::int32_t, bool>> cached;
};

std::string ruleXml(const std::string& definition, bool withAction)
{
    return "<rule><description><name>r</name><category>Test</category></description><actions>" +
           std::string(withAction ? "<action name=\"TriggerDetection\"/>" : "") + "</actions><definition>" +
           definition + "</definition></rule>";
}

std::string condition(const std::string& component, const std::string& property, const std::string& value)
{
    return fmt::format("<condition component=\"{}\" property=\"{}\" condition=\"contains\" value=\"{}\"/>", component,
                       property, value);
}

// The task with the progress it stored after every step; it can stop itself after a number of steps.
class ObservedTask : public tasks::ResolveExclusionsTask
{
public:
    ObservedTask(int id, bool restart, Data data, IReporting& reporting,
                 const utils::ConfigurationManager& configuration, tasks::ResolveExclusionsServices services,
                 const StoredTask& stored, int stopAfter)
        : ResolveExclusionsTask(id, restart, std::move(data), reporting, configuration, services),
          m_stored(stored),
          m_stopAfter(stopAfter)
    {
    }

    void run()
    {
        threadBody([](int, bool) {});
    }

    std::vector<std::uint32_t> progress;

protected:
    bool runLoopBody() override
    {
        const bool more = ResolveExclusionsTask::runLoopBody();
        progress.push_back(m_stored.record.progress);
        if (--m_stopAfter == 0)
            requestStop(false);
        return more;
    }

private:
    const StoredTask& m_stored;
    int m_stopAfter;
};

class ResolveExclusionsTaskStepsTest : public ::testing::Test
{
protected:
    ResolveExclusionsTaskStepsTest()
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n";
        configuration.emplace(log, dir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server);
        stored->record.taskId = 7;
        stored->record.name = "resolve";
        stored->record.exclusionId = kExclusion;
        rules->body = ruleXml("<process>" + condition("ProcessInfo", "CommandLine", "cmd") + "</process>", true);
        da::StoredExclusion exclusion;
        exclusion.exclusion.id = kExclusion;
        exclusion.xml = ruleXml("<process>" + condition("ProcessInfo", "CommandLine", "/c dir") + "</process>", false);
        rules->script.answer("getExclusion", std::optional<da::StoredExclusion>(exclusion));
        rules->script.answer("getRuleBody", std::optional<std::string>(rules->body));
    }

    // Rules 1 to 3 of the task's families, one detection each.
    void detectionsOfThreeRules()
    {
        stored->record.ruleFamilyIds = {1, 2, 3};
        rules->script.answer("getAllRulesIdsFromFamilyIds", std::unordered_set<int>{3, 1, 2});
        stored->detections = {{1, {false, {101}}}, {2, {false, {102}}}, {3, {false, {103}}}};
    }

    std::unique_ptr<ObservedTask> task(bool restart = false, int stopAfter = 0)
    {
        tasks::ResolveExclusionsTask::Data data = [this] {
            return std::make_tuple(
                std::shared_ptr<da::IBackgroundTasksData>(stored), std::shared_ptr<da::IStoredRulesData>(rules),
                std::shared_ptr<da::IAlarmDashboardsData>(dashboards), std::shared_ptr<da::IAlarmLookupsData>(lookups));
        };
        return std::make_unique<ObservedTask>(stored->record.taskId, restart, std::move(data), log, *configuration,
                                              tasks::ResolveExclusionsServices{*configuration, moduleInfo,
                                                                               groupsManager, telemetry, targets,
                                                                               events, utils::defaultTimeSource()},
                                              *stored, stopAfter);
    }

    void expectNoErrors() const
    {
        for (const auto& [level, text] : log.lines())
            if (level >= Error)
                ADD_FAILURE() << text;
    }

    vqtest::TempDir dir{"vq-resolvesteps"};
    vqtest::RecordingReporter log;
    std::optional<utils::ConfigurationManager> configuration;
    std::shared_ptr<StoredTask> stored = std::make_shared<StoredTask>();
    std::shared_ptr<vqtest::SameRuleBodies> rules = std::make_shared<vqtest::SameRuleBodies>();
    std::shared_ptr<vqtest::FakeAlarmDashboardsData> dashboards = std::make_shared<vqtest::FakeAlarmDashboardsData>();
    std::shared_ptr<vqtest::FakeAlarmLookupsData> lookups = std::make_shared<vqtest::FakeAlarmLookupsData>();
    vqtest::NullModuleInfoCache moduleInfo;
    vqtest::FakeGroupsManager groupsManager;
    vqtest::RecordingTelemetry telemetry;
    vqtest::FakeTargetsForRulesAndExclusions targets;
    // The step's detections stay as they are.
    vqtest::UnreadStoredEvents events;
};

TEST_F(ResolveExclusionsTaskStepsTest, WithoutDetectionsTheTaskCompletesBeforeItsFirstStep)
{
    stored->record.ruleFamilyIds = {1};
    rules->script.answer("getAllRulesIdsFromFamilyIds", std::unordered_set<int>{1});
    auto run = task();
    run->run();
    expectNoErrors();
    EXPECT_EQ(stored->cached, (std::vector<std::pair<std::int32_t, bool>>{{1, false}}));
    EXPECT_EQ(stored->states, std::vector<da::BackgroundTaskState>{da::BackgroundTaskState::Completed});
    EXPECT_EQ(stored->record.progress, 100u);
    EXPECT_EQ(stored->record.detectionsCached, 1);
    EXPECT_EQ(stored->record.auxCounter, 0);
    EXPECT_EQ(run->progress, std::vector<std::uint32_t>{100});
    EXPECT_EQ(events.reads, 0);
    EXPECT_TRUE(rules->loaded.empty());
    EXPECT_EQ(lookups->script.count("updateAlarmWithResolved"), 0u);
}

TEST_F(ResolveExclusionsTaskStepsTest, AStoppedTaskGoesOnWithTheRuleItWasAtAndARestartCollectsAgain)
{
    detectionsOfThreeRules();
    auto first = task(false, 1);
    first->run();
    // The cache holds the rules in order, each once; the first step re-evaluated the first rule's detections.
    EXPECT_EQ(stored->cached, (std::vector<std::pair<std::int32_t, bool>>{{1, false}, {2, false}, {3, false}}));
    EXPECT_EQ(first->progress, std::vector<std::uint32_t>{33});
    EXPECT_EQ(stored->record.currentRuleId, 2);
    EXPECT_EQ(stored->record.detectionsCached, 1);
    EXPECT_TRUE(stored->states.empty()) << "a stopped task is not completed";
    EXPECT_EQ(rules->loaded, std::vector<int>{1});
    EXPECT_EQ(events.reads, 1);

    // As if the server stopped after the first rule's resolution but before its progress was stored: the task
    // goes back to that rule with the cache it has, collecting nothing again.
    stored->record.currentRuleId = 1;
    stored->record.progress = 0;
    rules->loaded.clear();
    auto second = task();
    second->run();
    expectNoErrors();
    EXPECT_EQ(second->progress, (std::vector<std::uint32_t>{33, 66, 100}));
    EXPECT_EQ(rules->loaded, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(stored->cached.size(), 3u);
    EXPECT_EQ(stored->states, std::vector<da::BackgroundTaskState>{da::BackgroundTaskState::Completed});
    EXPECT_EQ(stored->record.progress, 100u);
    EXPECT_EQ(stored->script.count("cleanRuleDetectionsCache"), 2u) << "before collecting, and when done";

    // A restart collects the detections again; with none left open it completes before its first step.
    stored->detections.clear();
    auto again = task(true);
    again->run();
    EXPECT_EQ(stored->cached.size(), 6u);
    EXPECT_EQ(again->progress, std::vector<std::uint32_t>{100});
    EXPECT_EQ(stored->record.progress, 100u);
    EXPECT_EQ(stored->record.detectionsCached, 1);
    EXPECT_EQ(stored->states.size(), 2u);
}

}  // namespace resolve_exclusions_steps_test
