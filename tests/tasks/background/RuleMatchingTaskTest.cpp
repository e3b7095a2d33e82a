// The rule matching task over MariaDB with the real rule engine and events stored by the real event writer:
// it stores the alarms an engine evaluating the same events in memory raises, once, in both of its ways of
// evaluating; a task stopped between two steps goes on without storing an alarm twice; the alarm limit ends
// it early; a computer chosen as its group keeps the other computers' events out. The runs that store no alarm
// are tested over fakes of its areas in RuleMatchingTaskStepsTest.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAreas.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/reporters/IAlarmReporter.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/StoredEventReadingStages.h"
#include "events/stored/StoredEventsAccess.h"
#include "eventwriter/SqlSyncWriter.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "rules/engine/IEngine.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/loading/CreateRulesEngine.h"
#include "rules/loading/RulesLoading.h"
#include "support/Eventually.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTreeNode.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingEventsConsumer.h"
#include "support/RecordingTelemetry.h"
#include "support/ShippedDataAccess.h"
#include "support/ShippedStoredEvents.h"
#include "support/TempDir.h"
#include "support/UsersTaskData.h"
#include "support/WriterSyntheticUpload.h"
#include "tasks/background/RuleMatchingTask.h"
#include "tasks/background/RuleMatchingTaskFactory.h"
#include "tasks/background/UsersTasksManager.h"
#include "tasks/groups/IGroupsCacheRead.h"

namespace rule_matching_task_test
{

// Compares the alarms the task stores with those an engine raises over the same events in memory.
// The suite stores two computers' events and three rules once; each test then starts with empty
// alarm and task tables, stores a task, runs it on the test's thread or through the manager, and
// reads the alarms back by the task's id. Both sides become multisets of computer, rule and
// process id, so a missing alarm shows as well as a doubled one. Events and rules are shared by
// all tests and must not be changed by one of them.
constexpr int kRoot = 1;
// The number is used as the id in clients_groups and in clients, and as the node's key in the
// groups manager, so the three must agree.
constexpr int kComputer = 501;
constexpr int kOtherComputer = 502;
// Events of each computer: ten processes of a hundred events each.
constexpr std::int64_t kEventsPerComputer = 1000;
// Reads of logs by the process started with "--instance 3", libraries loaded by the one with "--instance 5",
// and a rule that no stored event matches.
constexpr std::int32_t kReadsRule = 1;
constexpr std::int32_t kLoadsRule = 2;
constexpr std::int32_t kNothingRule = 3;

using Match = std::tuple<int, std::int32_t, std::uint32_t>;  // computer, rule, process id on the computer

// Not a group, so a task that names it is limited to this one computer; the root below is a plain
// FakeTreeNode instead.
class ComputerNode : public vqtest::FakeTreeNode
{
public:
    using FakeTreeNode::FakeTreeNode;
    bool isGroup() const override { return false; }
};

class Groups : public vqtest::FakeGroupsManager
{
public:
    // Finds the node the fixture registers under kRoot.
    groups::INodePtr getRoot() override { return findById(kRoot); }
};

// The cache's view of the same nodes.
class GroupsCache : public groups::IGroupsCacheRead
{
public:
    // Keeps a reference, so the groups must outlive the cache; the fixture declares them in that
    // order.
    explicit GroupsCache(Groups& groups) : m_groups(groups) {}
    groups::INodePtr findByKey(const da::NodeInfo&) const override { return nullptr; }
    groups::INodePtr findByUuid(const boost::uuids::uuid&) const override { return nullptr; }
    // The one lookup that is answered, from the same nodes the groups manager holds; the others
    // find nothing.
    groups::INodePtr findById(int id) const override { return m_groups.findById(id); }
    std::vector<groups::INodePtr> findAllByName(const std::u16string&) const override { return {}; }
    groups::INodePtr findCompanyGroupByTenant(const da::NodeUuid&) const override { return nullptr; }

private:
    Groups& m_groups;
};

class CountingAlarmReporter : public events::IAlarmReporter
{
public:
    void report(const da::AlarmReportingInfo&) override { ++lines; }
    // Belongs to one test's fixture and adds up over all the runs in that test.
    std::atomic<int> lines{0};
};

class TaskDatabase : public vqtest::ShippedDataAccess
{
public:
    TaskDatabase() : vqtest::ShippedDataAccess("rulematch") {}
    // Opens the base's connection manager to the suite's set-up, which needs it to create the
    // event writers.
    dbc::IConnectionManager& connections() const { return *vqtest::ShippedDatabase::m_connections; }
};

// Cuts the line feeds at the end, so a one-row result can be compared with plain text: "3\t100\n"
// becomes "3\t100". The tabs between the columns stay, and an empty result stays empty.
std::string value(const TaskDatabase& database, const std::string& sql)
{
    std::string text = database.query(sql);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The texts go into the XML, and from there into a quoted SQL literal, as they are. Callers must
// therefore pass none with XML's special characters or a single quote.
std::string condition(const std::string& component, const std::string& property, const std::string& op,
                      const std::string& value)
{
    return fmt::format("<condition component=\"{}\" property=\"{}\" condition=\"{}\" value=\"{}\"/>", component,
                       property, op, value);
}

// The name and category are the same for each rule; the row's id is what tells them apart.
std::string ruleXml(const std::string& definition)
{
    return "<rule><description><name>r</name><category>Test</category></description><actions><action "
           "name=\"TriggerDetection\"/></actions><definition>" +
           definition + "</definition></rule>";
}

// The process's operations of the type on files whose name contains the text.
std::string operationRule(const std::string& instance, const std::string& operation, const std::string& file)
{
    // The match is on contained text: "--instance 3" would also match an instance 30, which the
    // ten processes of a computer do not include.
    return ruleXml("<process>" + condition("ProcessInfo", "CommandLine", "contains", "--instance " + instance) +
                   "</process><operations><operation type=\"" + operation + "\">" +
                   condition("FileItem", "FileName", "contains", file) + "</operation></operations>");
}

// Called for the writer and again for the engine in memory, so it has to give the same events each
// time. The other text for the second computer gives it a stream of its own.
std::vector<events::EventPtr> eventsOf(int computer)
{
    return vqtest::makeWriterMixedEvents(computer == kComputer ? "rmone" : "rmtwo", kEventsPerComputer);
}

// The task with a stop after a number of steps; the progress stored after each step.
class ObservedTask : public tasks::RuleMatchingTask
{
public:
    // A stopAfter of 0 lets the task run to its end: the first step counts it down to -1 and it
    // moves away from 0 from there.
    ObservedTask(int id, bool restart, TaskDatabase& database, const utils::ConfigurationManager& configuration,
                 tasks::RuleMatchingServices services, std::int64_t stepSize, int stopAfter)
        : RuleMatchingTask(id, restart, vqtest::ruleMatchingTaskData(database), database.log, configuration, services,
                           stepSize),
          m_database(database),
          m_stopAfter(stopAfter)
    {
    }

    // Blocks until the task has ended or stopped, so the tests can read the database right after
    // it.
    void run()
    {
        threadBody([](int, bool) {});
    }

    std::vector<std::string> progress;

protected:
    bool runLoopBody() override
    {
        const bool more = RuleMatchingTask::runLoopBody();
        // Read back from the table and not from the task's memory, so it shows what a later task
        // would find.
        progress.push_back(value(m_database, fmt::format("SELECT progress FROM background_tasks WHERE id = {}", id())));
        // With 2, the first step leaves 1 and the second 0, so the stop is requested after the
        // second step has stored its work.
        if (--m_stopAfter == 0)
            requestStop(false);
        return more;
    }

private:
    TaskDatabase& m_database;
    int m_stopAfter;
};

class RuleMatchingTaskTest : public ::testing::Test
{
protected:
    // Runs once for the suite, because writing the events is needed by all tests and changed by
    // none. The computers and rules are stored before the events.
    static void SetUpTestSuite()
    {
        settingsDir = std::make_unique<vqtest::TempDir>("vq-rulematch-w");
        db = std::make_unique<TaskDatabase>();
        // Both rows have parent 1, which is kRoot, so a task for the root takes in both computers.
        db->query(fmt::format("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES ({0}, 1, "
                              "'pc-{0}', 0), ({1}, 1, 'pc-{1}', 0)",
                              kComputer, kOtherComputer));
        db->query(
            fmt::format("INSERT INTO clients (client_id, removed) VALUES ({}, 0), ({}, 0)", kComputer, kOtherComputer));
        // Each rule gets its id as its family's id too, so no two share a family.
        db->query(fmt::format(
            "INSERT INTO rules (id, family_id, name, xml) VALUES ({0}, {0}, 'reads', '{1}'), ({2}, {2}, 'loads', "
            "'{3}'), ({4}, {4}, 'nothing', '{5}')",
            kReadsRule, operationRule("3", "ReadFile", "log"), kLoadsRule, operationRule("5", "LoadDLL", "lib"),
            kNothingRule, operationRule("3", "ReadFile", "no such file")));

        // Both computers' events through the real writer, as the ingestion stores them.
        std::ofstream(settingsDir->path() / "writer.ini")
            << "[Server]\nFilterProcessesWithoutEvents=false\nFilterRedundantEvents=false\n";
        // Built after its file has been written and closed. Both filter settings are off there,
        // since the test with small steps counts on a hundred consecutive event ids for each
        // process.
        utils::ConfigurationManager settings(db->log, settingsDir->path() / "writer.ini",
                                             utils::ConfigurationManager::Role::Server);
        vqtest::NullModuleInfoCache moduleInfo;
        // One object shared by the writers of both computers.
        auto delayed = std::make_shared<eventwriter::SqlDelayedWriters>();
        // The order matters: the first computer's events get the lower ids, and the test with
        // small steps measures positions from the smallest one.
        for (const int computer : {kComputer, kOtherComputer})
        {
            auto node = std::make_shared<ComputerNode>(computer, da::NodeInfo(u"pc", {}));
            std::shared_ptr<eventwriter::SqlSyncWriter> writer =
                eventwriter::createSqlSyncWriter({.reporting = db->log,
                                                  .connectionManager = db->connections(),
                                                  .configuration = settings,
                                                  .statements = db->statementsHandler(),
                                                  .time = utils::defaultTimeSource(),
                                                  .data = db->create(3),
                                                  .node = node,
                                                  .moduleInfoCache = &moduleInfo,
                                                  .delayedWriters = delayed});
            // Built once per computer, so both passes get the very same event objects.
            const std::vector<events::EventPtr> stream = eventsOf(computer);
            // The whole stream goes through the writer twice, first in ModulePass and then in
            // EventPass.
            for (const auto mode : {eventwriter::SqlSyncWriter::ModulePass, eventwriter::SqlSyncWriter::EventPass})
            {
                writer->setMode(mode);
                for (const auto& event : stream)
                    writer->consume(*event);
                // Ends each pass before the mode changes or the writer goes away.
                writer->flush();
            }
        }
    }

    static void TearDownTestSuite()
    {
        // Released here and not at the program's end, in the reverse order of their creation.
        db.reset();
        settingsDir.reset();
    }

    RuleMatchingTaskTest()
    {
        // Gives each test a configuration and an events source to start with; a test of the SQL
        // way replaces them.
        useSql(false);
        groupsManager.nodes[kRoot] = std::make_shared<vqtest::FakeTreeNode>(kRoot, da::NodeInfo(u"All", {}));
        for (const int computer : {kComputer, kOtherComputer})
            groupsManager.nodes[computer] = std::make_shared<ComputerNode>(computer, da::NodeInfo(u"pc", {}));
        // Leaves the events and the rules in place. Leftover alarms would matter, as a task does
        // not store again what is stored already.
        db->query("DELETE FROM alarms; DELETE FROM background_tasks; DELETE FROM background_task_rules");
        // The log lives as long as the suite's database, so without this expectNoErrors() and
        // logged() would see the lines of earlier tests.
        db->log.clear();
    }

    // Call it before services() or task(), since both pass on the objects that are replaced here.
    void useSql(bool on)
    {
        // Opening the file this way empties it first, so a second call does not add to the old
        // text, and it is closed before the configuration reads it.
        std::ofstream(dir.path() / "VqServer.ini")
            << "[Server]\nEnableSqlBackgroundTasks=" << (on ? "true" : "false") << "\n";
        configuration.emplace(db->log, dir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server);
        // Comes second because the events source is built from the new configuration.
        events.emplace(*db, *configuration);
    }

    // Put together anew on each call, so it picks up what useSql() last made.
    tasks::RuleMatchingServices services()
    {
        return {*configuration,
                moduleInfo,
                groupsManager,
                telemetry,
                db->statementsHandler(),
                groupsCache,
                reporter,
                *events,
                utils::defaultTimeSource()};
    }

    // By default the task covers both computers and has no alarm limit, which is what a maxAlarms
    // of 0 amounts to in these tests.
    std::int32_t storeTask(std::vector<std::int32_t> rules, std::int32_t group = kRoot, std::uint32_t maxAlarms = 0)
    {
        da::RuleMatchingTaskInfo task;
        task.name = "match";
        task.rules = std::move(rules);
        task.groupId = group;
        task.maxAlarms = maxAlarms;
        // Years count from 1900, so the window runs from 1 January 2020 to 1 January 2040, wide
        // enough for all the stored events.
        task.fromDate = std::tm{.tm_mday = 1, .tm_year = 120};
        task.toDate = std::tm{.tm_mday = 1, .tm_year = 140};
        const std::optional<std::int32_t> made =
            db->create(1).area<da::IBackgroundTasksData>()->newBackgroundTask(task, nullptr, kRoot);
        // An ASSERT cannot be used in a function that returns a value. The failure is recorded
        // here, and -1 lets the test go on without reading an empty optional.
        EXPECT_TRUE(made);
        const std::int32_t id = made.value_or(-1);
        return id;
    }

    // A new object each time, so a resumed task knows only what the table holds. The default step
    // of 100,000 ids covers the 2,000 stored events at once.
    std::unique_ptr<ObservedTask> task(std::int32_t id, bool restart = false, std::int64_t stepSize = 100'000,
                                       int stopAfter = 0)
    {
        return std::make_unique<ObservedTask>(id, restart, *db, *configuration, services(), stepSize, stopAfter);
    }

    // What an engine with the same rules raises over each computer's events in memory.
    std::multiset<Match> inMemory(const std::vector<std::int32_t>& rules, const std::vector<int>& computers)
    {
        // The parameter called rules does not hide the namespace: the lookup of a name before "::"
        // passes over variables.
        auto engine = rules::createRulesEngine(db->log, *configuration, moduleInfo, groupsManager, telemetry,
                                               utils::defaultTimeSource(), true);
        const auto data = db->create(1);
        // Loads from the same stored rows the task uses, and the count must match, or a rule that
        // failed to load would silently shrink the expected set.
        EXPECT_EQ(rules::loadRules(db->log, *data.area<da::IStoredRulesData>(), &*configuration, *engine,
                                   utils::defaultTimeSource(), rules,
                                   std::unordered_set<std::int32_t>(rules.begin(), rules.end()), {}, {}),
                  rules.size());
        std::multiset<Match> matches;
        for (const int computer : computers)
        {
            // A consumer and an evaluator of its own for each computer, so the alarms in out
            // belong to the computer of this round.
            vqtest::RecordingEventsConsumer out;
            auto evaluator = engine->createEvaluator(groupsManager.findById(computer), 3, out);
            for (const auto& event : eventsOf(computer))
                evaluator->consume(*event);
            for (const auto* alarm : out.ofType<events::RuleActivatedAlarmEvent>())
            {
                // Both bases of the alarm have a member called process, so the casts say which one
                // is read: the event's own first, then that of the rule's context.
                const auto& own = static_cast<const events::BaseEvent*>(alarm)->process;
                const events::ProcessInfo* process =
                    own ? own.get() : static_cast<const events::TriggeredRuleContext*>(alarm)->process.get();
                // With no process in either place the alarm still counts, under process id 0.
                matches.emplace(computer, alarm->ruleId, process ? process->pid : 0);
            }
        }
        return matches;
    }

    // The alarms the task stored.
    static std::multiset<Match> stored(std::int32_t taskId)
    {
        // An alarm row names its process by the table's key, which the engine in memory does not
        // know, so the join fetches the system's process id to make both sides comparable. The
        // origin column keeps other tasks' alarms out.
        std::multiset<Match> matches;
        std::istringstream rows(db->query(fmt::format(
            "SELECT a.client_id, a.rule_id, p.systemPid FROM alarms a JOIN processes p ON p.processId = a.process_id "
            "WHERE a.origin = {}",
            taskId)));
        int computer = 0;
        std::int32_t rule = 0;
        std::uint32_t pid = 0;
        // Ends when no further row can be read, so a task without alarms gives an empty set.
        while (rows >> computer >> rule >> pid)
            matches.emplace(computer, rule, pid);
        return matches;
    }

    // "state progress alarmsRaised totalAlarms".
    static std::string taskRow(std::int32_t id)
    {
        // The tests expect state 3 after a full run, 0 after a stop between steps and 4 at the
        // alarm limit.
        return value(*db, fmt::format("SELECT state, progress, alarms_raised, total_alarms FROM background_tasks "
                                      "WHERE id = {}",
                                      id));
    }

    // Finds the text anywhere in a line, among the lines since the test began.
    bool logged(const std::string& text) const
    {
        for (const auto& [level, line] : db->log.lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Adds a failure for each line at error level or above, so they are all shown and not just the
    // first.
    void expectNoErrors() const
    {
        for (const auto& [level, line] : db->log.lines())
            if (level >= Error)
                ADD_FAILURE() << line;
    }

    static inline std::unique_ptr<TaskDatabase> db;
    static inline std::unique_ptr<vqtest::TempDir> settingsDir;
    vqtest::TempDir dir{"vq-rulematch"};
    std::optional<utils::ConfigurationManager> configuration;
    vqtest::NullModuleInfoCache moduleInfo;
    Groups groupsManager;
    // Must stay below groupsManager: members are built in the order of their declaration, and this
    // one takes a reference to it.
    GroupsCache groupsCache{groupsManager};
    vqtest::RecordingTelemetry telemetry;
    CountingAlarmReporter reporter;
    std::optional<vqtest::ShippedStoredEvents> events;
};

// The basic run with the engine: all events in one step, the result compared alarm by alarm.
TEST_F(RuleMatchingTaskTest, StoresTheAlarmsTheEngineRaisesInMemoryOnce)
{
    // The rule without a match is included to show that it neither adds an alarm nor disturbs the
    // others.
    const std::vector<std::int32_t> rules{kReadsRule, kLoadsRule, kNothingRule};
    const std::multiset<Match> expected = inMemory(rules, {kComputer, kOtherComputer});
    // Both rules with operations raise something, of different operations: the read must let both through.
    ASSERT_EQ(expected.count({kComputer, kReadsRule, 1003}), 1u);
    // Process id 1005 is the one started with "--instance 5", as 1003 is the one with 3. Without
    // these two checks, equal but empty sets would pass.
    ASSERT_EQ(expected.count({kComputer, kLoadsRule, 1005}), 1u);

    const std::int32_t id = storeTask(rules);
    auto run = task(id);
    run->run();
    expectNoErrors();
    EXPECT_TRUE(logged(fmt::format("Rule matching task (ID: {}) will be performed using old implementation - it is "
                                   "either disabled or dbms type is not supported",
                                   id)));
    EXPECT_EQ(stored(id), expected);
    // What a task finds stays private to it until the console marks it global, unlike an agent's detection.
    EXPECT_EQ(value(*db, fmt::format("SELECT COUNT(*) FROM alarms WHERE origin = {} AND is_global <> 0", id)), "0");
    // A first run finds nothing stored yet, so the alarms raised and the total are the same
    // number.
    EXPECT_EQ(taskRow(id), fmt::format("3\t100\t{0}\t{0}", expected.size()));
    EXPECT_EQ(run->progress, std::vector<std::string>{"100"});
    EXPECT_EQ(reporter.lines, static_cast<int>(expected.size())) << "one alarm line per stored alarm";
    EXPECT_TRUE(logged(fmt::format("Rule matching task (ID: {}) finished in", id)));
}

TEST_F(RuleMatchingTaskTest, TheSqlTranslationStoresTheSameAlarms)
{
    // Has to come before task(), which hands the configuration to the task.
    useSql(true);
    const std::vector<std::int32_t> rules{kReadsRule, kLoadsRule};
    const std::multiset<Match> expected = inMemory(rules, {kComputer, kOtherComputer});
    const std::int32_t id = storeTask(rules);
    task(id)->run();
    expectNoErrors();
    // Makes sure the SQL way was really taken; the engine would store the same alarms, and the
    // comparison below could not tell the two apart.
    ASSERT_TRUE(logged(fmt::format("Rule matching task (ID: {}) will be performed using SQL Queries", id)));
    EXPECT_EQ(stored(id), expected);
    EXPECT_EQ(taskRow(id), fmt::format("3\t100\t{0}\t{0}", expected.size()));
}

TEST_F(RuleMatchingTaskTest, AStoppedTaskGoesOnAfterItsLastStepWithoutStoringAnAlarmTwice)
{
    const std::vector<std::int32_t> rules{kReadsRule, kLoadsRule};
    const std::multiset<Match> expected = inMemory(rules, {kComputer, kOtherComputer});
    const std::int32_t id = storeTask(rules);
    // Positions are measured from the smallest id, so the test does not depend on where the
    // numbering starts.
    const std::string first = value(*db, "SELECT MIN(eventId) FROM events");

    // Steps of 250 ids, stopped after the second: the process with "--instance 3" (events 300 to 399 of the
    // first computer) is behind, the one with "--instance 5" ahead.
    auto stopped = task(id, false, 250, 2);
    stopped->run();
    // An ASSERT, because progress[1] is read further down.
    ASSERT_EQ(stopped->progress.size(), 2u);
    const std::multiset<Match> afterStop = stored(id);
    // The two steps cover offsets 0 to 249 and 250 to 499. Events 300 to 399 fall into the second,
    // while those of instance 5, from 500 on, wait for the third.
    EXPECT_EQ(afterStop.count({kComputer, kReadsRule, 1003}), 1u);
    EXPECT_EQ(afterStop.count({kComputer, kLoadsRule, 1005}), 0u);
    EXPECT_EQ(value(*db, fmt::format("SELECT current_object_id - {} FROM background_tasks WHERE id = {}", first, id)),
              "500")
        << "the position after the step is stored with its alarms";
    // State 0 leaves the task open to be resumed, with its progress and counters as the second
    // step stored them.
    EXPECT_EQ(taskRow(id), fmt::format("0\t{}\t{}\t{}", stopped->progress[1], afterStop.size(), afterStop.size()));

    auto resumed = task(id, false, 250);
    resumed->run();
    expectNoErrors();
    // Equal multisets show both that no alarm was lost at the stop and that none was stored twice.
    EXPECT_EQ(stored(id), expected);
    // The alarms raised before the stop are included, so resuming continues the count.
    EXPECT_EQ(taskRow(id), fmt::format("3\t100\t{0}\t{0}", expected.size()));
    EXPECT_EQ(resumed->progress.back(), "100");

    // A restart begins again at the first id with no alarms raised in this run; the alarms it finds again
    // are the stored ones and are not stored twice.
    auto restarted = task(id, true);
    restarted->run();
    EXPECT_EQ(stored(id), expected);
    // Raised is 0 because the restart resets it and stores nothing new; the total keeps the count
    // of the earlier runs.
    EXPECT_EQ(taskRow(id), fmt::format("3\t100\t0\t{}", expected.size()));
}

TEST_F(RuleMatchingTaskTest, TheAlarmLimitEndsTheTaskInTheMiddleOfAStep)
{
    const std::vector<std::int32_t> rules{kReadsRule, kLoadsRule};
    // A limit of one alarm, while the rules would raise at least two on these events.
    const std::int32_t id = storeTask(rules, kRoot, 1);
    // The default step takes in all events, so the limit is reached before the step is through.
    auto run = task(id);
    run->run();
    EXPECT_EQ(stored(id).size(), 1u);
    EXPECT_EQ(value(*db, fmt::format("SELECT state, alarms_raised FROM background_tasks WHERE id = {}", id)), "4\t1");

    // Resumed, it is at its limit still and stores nothing more; restarted, it may raise one again.
    db->query(fmt::format("UPDATE background_tasks SET current_object_id = first_object_id WHERE id = {}", id));
    // Its position was set back to the start, so the events lie ahead of it again and the limit
    // alone keeps it from storing more.
    task(id)->run();
    EXPECT_EQ(stored(id).size(), 1u);
    EXPECT_EQ(value(*db, fmt::format("SELECT state, alarms_raised FROM background_tasks WHERE id = {}", id)), "4\t1");
    // Without this the restart would find its alarm stored already and raise none, as in the test
    // of the stopped task.
    db->query("DELETE FROM alarms");
    task(id, true)->run();
    EXPECT_EQ(stored(id).size(), 1u);
    // The restart counts its raised alarms from 0 and reaches 1 again, while the total goes on
    // from 1 to 2.
    EXPECT_EQ(
        value(*db, fmt::format("SELECT state, alarms_raised, total_alarms FROM background_tasks WHERE id = {}", id)),
        "4\t1\t2");
}

// The second computer is chosen, whose events come after the first one's, and both ways of
// evaluating must respect it.
TEST_F(RuleMatchingTaskTest, AComputerAsItsGroupKeepsTheOtherComputersOut)
{
    for (const bool sql : {false, true})
    {
        SCOPED_TRACE(sql ? "sql" : "engine");
        useSql(sql);
        // The fixture cleans up once per test, so the second round has to drop the first round's
        // alarms itself.
        db->query("DELETE FROM alarms");
        const std::vector<std::int32_t> rules{kReadsRule, kLoadsRule};
        const std::int32_t id = storeTask(rules, kOtherComputer);
        task(id)->run();
        // The expected set is built from the second computer alone, so a single alarm of the first
        // would make the two differ.
        EXPECT_EQ(stored(id), inMemory(rules, {kOtherComputer}));
    }
}

TEST_F(RuleMatchingTaskTest, TheManagerRunsTheTasksOfItsRegisteredFactory)
{
    const std::int32_t id = storeTask({kReadsRule});
    tasks::UsersTasksManager manager(vqtest::usersTasksData(*db), db->log, *configuration, 2);
    // Registered before the start, since the manager creates a task through the factory of its
    // type.
    manager.registerTaskFactory(da::RuleMatchingTaskInfo::type, std::make_unique<tasks::RuleMatchingTaskFactory>(
                                                                    vqtest::ruleMatchingTaskData(*db), services()));
    ASSERT_TRUE(manager.startTask(da::RuleMatchingTaskInfo::type, id, false));
    // The manager runs the task in the background, so its row is polled until it shows the end;
    // the counters after it are left open. The alarms are compared only after that.
    EXPECT_TRUE(vqtest::eventually([&] { return taskRow(id).starts_with("3\t100"); })) << taskRow(id);
    EXPECT_EQ(stored(id), inMemory({kReadsRule}, {kComputer, kOtherComputer}));
}

}  // namespace rule_matching_task_test
