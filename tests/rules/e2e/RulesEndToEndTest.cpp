// Rules stored in the database, loaded into an engine with every real rule component, run over the
// events the bundle parser makes of agent bundles; the alarms go through the SQL alarms writer, and the
// threshold and sequence hits through the matches store to the matcher task.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"
#include "db/access/DataAccessCore.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleMatchedSequenceStepEvent.h"
#include "events/model/RuleMatchedThresholdHitEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "rules/alarms/SqlAlarmsWriter.h"
#include "rules/definitions/ExclusionRequest.h"
#include "rules/definitions/RuleXmlWriter.h"
#include "rules/engine/IEngine.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "rules/loading/CreateRulesEngine.h"
#include "rules/loading/RulesLoading.h"
#include "rules/matchers/ExtendedIncidentRulesMatcherTask.h"
#include "rules/matchers/MatchersFixture.h"
#include "rules/matchers/SqlMatchesStore.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTargetsForRulesAndExclusions.h"
#include "support/FakeTimeSource.h"
#include "support/FakeTreeNode.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingEventsConsumer.h"
#include "support/RecordingTelemetry.h"
#include "support/RulesContentFixture.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"

namespace rules_e2e_test
{

// Node id of the computer under test, which comes back as client_id in the alarm rows and as the
// first half of a report pair.
constexpr std::int32_t kComputer = 31;
// Bundle times are in seconds and engine times in ticks, so a bundle time is multiplied by this
// before a TimePoint is built or compared.
constexpr std::int64_t kSecond = utils::kTicksPerSecond;
// 2026-12-10 10:00:00 UTC.
constexpr std::int64_t kBundleTime = 1796896800;

// Action bits for the rules table. addRule takes the mask and the XML separately and doesn't
// compare them, so a mask has to be changed together with the action names given to ruleXml: 0x501
// has three bits set for the three actions of the response test.
constexpr std::uint32_t kDetect = 0x1;
constexpr std::uint32_t kDetectKillIsolate = 0x501;
constexpr std::uint32_t kReportIncident = 0x40001;

// A process condition on the image's file name through the real file component.
std::string imageIs(const std::string& fileName)
{
    // The name goes unescaped into an attribute, and addRule later puts the whole XML between
    // single quotes in an SQL statement. Names must therefore have no quotes, ampersands, angle
    // brackets or backslashes.
    return fmt::format("<condition component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"{}\"/>",
                       fileName);
}

// definition is the content of the definition element, not the element itself, and
// descriptionExtra lands after the severity, still inside the description, as the Linux case does
// with its os element. The arguments are inserted as they are, so they must already be valid XML.
std::string ruleXml(const std::string& name, int severity, const std::vector<std::string>& actions,
                    const std::string& definition, const std::string& descriptionExtra = "")
{
    std::string actionElements;
    for (const auto& action : actions)
        actionElements += fmt::format("<action name=\"{}\"/>", action);
    return fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>{}</name>"
                       "<category>Test</category><severity>{}</severity>{}</description><definition>{}</definition>"
                       "<actions>{}</actions></rule>",
                       name, severity, descriptionExtra, definition, actionElements);
}

std::string processRule(const std::string& name, int severity, const std::vector<std::string>& actions,
                        const std::string& fileName)
{
    return ruleXml(name, severity, actions, "<process>" + imageIs(fileName) + "</process>");
}

// One process started at a time (seconds after the bundle's start).
struct Start
{
    std::uint32_t pid;
    std::string image;
    std::int64_t atSeconds;
};

// An agent bundle in which each process is defined and then started at its time.
std::string bundleOf(const std::vector<Start>& starts)
{
    vqtest::BundleBuilder bundle;
    const std::uint32_t folder = bundle.addPath(1, "\\Windows\\System32");
    std::map<std::string, std::uint32_t> paths;
    // An image is added once however often it starts, so two starts of net.exe refer to the same
    // path id.
    for (const Start& start : starts)
        if (!paths.contains(start.image))
            paths[start.image] = bundle.addPath(folder, "\\" + start.image);
    bundle.timestamp(kBundleTime);
    for (const Start& start : starts)
    {
        // The timestamp comes first so that the start is dated by it; then the process is defined
        // and its pid chosen for the start record. The process gets the same time, so a start at
        // second 30 is dated kBundleTime + 30 in both places.
        bundle.timestamp(kBundleTime + start.atSeconds)
            .process(start.pid, paths[start.image], kBundleTime + start.atSeconds)
            .pid(start.pid)
            .record([](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(1); });
    }
    return bundle.bytes();
}

// A computer inside a group.
class ComputerNode final : public vqtest::FakeTreeNode
{
public:
    // The parent is kept here so that a lookup can climb from computer 31 to group 10, the group
    // named in the targets of the exclusion test.
    ComputerNode(int id, groups::INodePtr parent) : FakeTreeNode(id, da::NodeInfo{}), m_parent(std::move(parent)) {}
    groups::INodePtr getParent() const override { return m_parent; }

private:
    groups::INodePtr m_parent;
};

class RulesEndToEndTest : public vqtest::RulesContentTest
{
protected:
    void SetUp() override
    {
        // The base prepares the database first; what follows empties the tables that alarms and
        // matches leave behind. Tests with a case table call SetUp again for each case and insert
        // the same rule id anew, so it must be repeatable. The recorded events in out aren't
        // cleared here, which is why those tests do it themselves.
        RulesContentTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM alarms_timeline; DELETE FROM alarm_rule_uuids; "
              "DELETE FROM vqr_matches; DELETE FROM vqr_rule_match_counts; DELETE FROM vqr_rule_triggering_alarms; "
              "DELETE FROM vqr_rule_eval_states; DELETE FROM vqr_max_processed_ids; DELETE FROM vqr_rule_cardinality");
        configure("");
    }

    void configure(const std::string& serverSettings)
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the manager below is built on it. The file is overwritten, so settings of an
        // earlier call are gone. Call this before loadEngine, which passes the manager to the
        // engine.
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n" << serverSettings;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    // A rule of family id + 1000, its table actions as the console stores them beside the XML.
    static void addRule(int id, std::uint32_t actions, const std::string& xml)
    {
        // The row's name is r plus the id, not the name in the XML, so the r1 in the expected rows
        // comes from this table. Rule 7 gets family 1007.
        query(fmt::format("INSERT INTO rules (id, family_id, name, xml, enabled, status, actions) "
                          "VALUES ({}, {}, 'r{}', '{}', 1, 0, {})",
                          id, id + 1000, id, xml, actions));
    }

    static void addExclusion(int id, int ruleId, const std::string& fileName)
    {
        query(fmt::format(
            "INSERT INTO exclusions (id, name, xml, enabled, state) VALUES ({}, 'x{}', '{}', 1, 0)", id, id,
            fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>x{}</name>"
                        "<category>Test</category></description><definition><process>{}</process></definition></rule>",
                        id, imageIs(fileName))));
        // The link goes by family, so an exclusion for rule 1 is filed under 1001 and not under 1.
        query(fmt::format("INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES ({}, {})", id,
                          ruleId + 1000));
    }

    // A fresh engine with every rule component, filled from the database.
    std::unique_ptr<rules::IEngine> loadEngine()
    {
        auto engine = rules::createRulesEngine(log, *configuration, moduleInfo, groupsManager, telemetry,
                                               utils::defaultTimeSource(), true);
        auto access = dataAccess();
        // Rules and exclusions have to be in the database by now, since they are read here. The
        // count is kept in loaded for the tests to check.
        loaded = rules::loadActiveRules(log, *access.area<da::IStoredRulesData>(), *configuration, *engine,
                                        utils::defaultTimeSource());
        // A refused rule is looked for in the log. Without this check a test that expects no alarm
        // would also pass for a rule that was never loaded.
        EXPECT_FALSE(log.contains("An error occurred")) << "a rule or exclusion of the test was refused";
        EXPECT_FALSE(log.contains("Failed adding"));
        return engine;
    }

    // Parses the bundle and hands every event of the second pass to an evaluator of the engine.
    void evaluate(rules::IEngine& engine, const std::string& bundle,
                  vqtest::FakeTargetsForRulesAndExclusions* targets = nullptr)
    {
        vqtest::BundleParsing parsing;
        ASSERT_TRUE(parsing.run(bundle));
        // A bundle that yields no events would let the cases without alarms pass with nothing
        // evaluated. These ASSERTs leave only this function, not the test that called it.
        ASSERT_FALSE(parsing.secondPass.events().empty());
        // With targets, rules and exclusions not aimed at the computer can be left out; without
        // them nothing is filtered that way. Both kinds of evaluator report to out, and results of
        // earlier runs stay there until a test clears it.
        auto evaluator = targets ? engine.createEvaluatorWithTargets(*targets, computer, kWindows, out)
                                 : engine.createEvaluator(computer, kWindows, out);
        for (const auto& event : parsing.secondPass.events())
            evaluator->consume(*event);
        evaluator->endEvaluation();
    }

    // Writes the alarms the evaluation raised; the process row id is the pid. Returns alarm ids by alarm UUID.
    std::map<std::string, std::int32_t> writeAlarms()
    {
        auto connection = driver.createConnection(database->settings(), log, vqtest::realTime());
        // The writer sees a fixed time, the bundle's start in ticks, so its clock doesn't depend
        // on when the test runs.
        vqtest::FakeTimeSource bundleTime(utils::TimePoint(utils::Ticks(kBundleTime * kSecond)));
        rules::SqlAlarmsWriter writer(log, connection.get(), *configuration, catalogue.get(), nullptr,
                                      dataAccess().area<da::IContentTranslationsData>(), bundleTime);
        std::map<std::string, std::int32_t> ids;
        // Raised before each call, so the alarms get event ids 1, 2, 3 and no two share one.
        std::int64_t eventId = 0;
        for (const auto* alarm : out.ofType<events::RuleActivatedAlarmEvent>())
        {
            // An alarm without a process is written with process id 0.
            const auto result = writer.writeRuleAlarmWithFamilyLookup(
                *alarm, 0, std::nullopt, rules::AlarmComputerNode{kComputer, computerUuid},
                alarm->events::BaseEvent::process ? alarm->events::BaseEvent::process->pid : 0, 0, ++eventId, 0);
            // A zero id would be confused with the 0 that storeHits uses for a hit without an
            // alarm.
            EXPECT_GT(result.newAlarmId, 0);
            ids[boost::uuids::to_string(alarm->events::TriggeredAlarmContext::alarmUuid)] = result.newAlarmId;
        }
        // Timeline entries are flushed once, after the last alarm, while the writer and its
        // connection still exist.
        writer.flushTimeline();
        return ids;
    }

    // The stored alarms: rule, family, computer, severity, process and the name of the rule row, one line each.
    static std::string alarmRows()
    {
        // Columns are parted by tabs and rows end in a line feed, so "1\t1001\t31\t60\t200\tr1\n"
        // reads rule 1, family 1001, computer 31, severity 60, pid 200, name r1. No alarms give an
        // empty string. The inner join leaves out an alarm whose rule row is gone.
        return query("SELECT a.rule_id, a.family_id, a.client_id, a.severity, a.process_id, r.name FROM alarms a "
                     "JOIN rules r ON r.id = a.rule_id ORDER BY a.id");
    }

    static constexpr std::int32_t kWindows = 0;
    // Declared before configuration, so the folder with the ini file is removed only after the
    // manager is destroyed.
    vqtest::TempDir dir{"vq-rules-e2e"};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    vqtest::NullModuleInfoCache moduleInfo;
    vqtest::FakeGroupsManager groupsManager;
    vqtest::RecordingTelemetry telemetry;
    dbc::my_sql::DriverImpl driver;
    // Must stay above computer, whose initialiser uses it: members are initialised in the order of
    // declaration.
    std::shared_ptr<vqtest::FakeTreeNode> group = std::make_shared<vqtest::FakeTreeNode>(10, da::NodeInfo{});
    std::shared_ptr<ComputerNode> computer = std::make_shared<ComputerNode>(kComputer, group);
    boost::uuids::uuid computerUuid = utils::parseUuid("99999999-8888-7777-6666-555555555555");
    std::uint64_t loaded = 0;
    vqtest::RecordingEventsConsumer out;
};

TEST_F(RulesEndToEndTest, RulesAgainstBundlesGiveTheStoredAlarms)
{
    struct Case
    {
        const char* what;
        std::string rule;
        std::vector<Start> starts;
        std::string rows;  // rule, family, computer, severity, process, name
    };
    const std::vector<Case> cases = {
        {"the image named by the rule",
         processRule("cmd start", 60, {"TriggerDetection"}, "cmd.exe"),
         {{200, "cmd.exe", 1}},
         "1\t1001\t31\t60\t200\tr1\n"},
        {"the name ignores case",
         processRule("cmd start", 60, {"TriggerDetection"}, "CMD.EXE"),
         {{200, "cmd.exe", 1}},
         "1\t1001\t31\t60\t200\tr1\n"},
        {"another image", processRule("cmd start", 60, {"TriggerDetection"}, "cmd.exe"), {{300, "notepad.exe", 1}}, ""},
        {"each matching process gets its alarm",
         processRule("cmd start", 45, {"TriggerDetection"}, "cmd.exe"),
         {{200, "cmd.exe", 1}, {300, "notepad.exe", 2}, {400, "cmd.exe", 3}},
         "1\t1001\t31\t45\t200\tr1\n1\t1001\t31\t45\t400\tr1\n"},
        {"a rule for another system",
         ruleXml("linux only", 60, {"TriggerDetection"}, "<process>" + imageIs("cmd.exe") + "</process>",
                 "<os>Linux</os>"),
         {{200, "cmd.exe", 1}},
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        out.clear();
        addRule(1, kDetect, c.rule);
        const auto engine = loadEngine();
        // The Linux rule is loaded as well, so its empty result comes from the evaluation for
        // kWindows, not from loading.
        ASSERT_EQ(loaded, 1u);
        evaluate(*engine, bundleOf(c.starts));
        writeAlarms();
        EXPECT_EQ(alarmRows(), c.rows);
    }
}

TEST_F(RulesEndToEndTest, ExclusionsAndTargetsKeepAlarmsOff)
{
    // Rule 1 is excluded for cmd.exe; rule 2 targets the computer's group, rule 3 another group.
    addRule(1, kDetect, processRule("excluded", 50, {"TriggerDetection"}, "cmd.exe"));
    addExclusion(10, 1, "cmd.exe");
    addRule(2, kDetect, processRule("targeted here", 51, {"TriggerDetection"}, "cmd.exe"));
    addRule(3, kDetect, processRule("targeted elsewhere", 52, {"TriggerDetection"}, "cmd.exe"));
    vqtest::FakeTargetsForRulesAndExclusions targets;
    // Families and exclusions map to the groups they are aimed at. The 10 plays two parts in
    // exclusions: first the exclusion's id, then the id of the computer's group. Group 99 isn't
    // the computer's parent, so rule 3 stays silent.
    targets.families = {{1001, {10}}, {1002, {10}}, {1003, {99}}};
    targets.exclusions = {{10, {10}}};
    const auto engine = loadEngine();

    evaluate(*engine, bundleOf({{200, "cmd.exe", 1}}), &targets);
    writeAlarms();

    EXPECT_EQ(alarmRows(), "2\t1002\t31\t51\t200\tr2\n");

    // Without targets every rule applies, and the exclusion still holds.
    query("DELETE FROM alarms");
    // writeAlarms writes every alarm in out, so without this the one from the first run would be
    // stored again. The engine is reused; only the targets differ.
    out.clear();
    evaluate(*engine, bundleOf({{200, "cmd.exe", 1}}));
    writeAlarms();
    EXPECT_EQ(alarmRows(), "2\t1002\t31\t51\t200\tr2\n3\t1003\t31\t52\t200\tr3\n");
}

TEST_F(RulesEndToEndTest, ExclusionsWrittenFromTheConsolesFormsKeepAlarmsOff)
{
    // What the console sends, as the exclusion routes store it: a simple form for rule 1 and an advanced one
    // for rule 2; rule 3 has an exclusion for another image.
    addRule(1, kDetect, processRule("simple", 50, {"TriggerDetection"}, "cmd.exe"));
    addRule(2, kDetect, processRule("advanced", 51, {"TriggerDetection"}, "cmd.exe"));
    addRule(3, kDetect, processRule("other image", 52, {"TriggerDetection"}, "cmd.exe"));
    // Turns the JSON into an exclusion and the exclusion into rule XML, then stores it with its
    // family links. An ASSERT here leaves only the lambda, not the test.
    const auto store = [this](const std::string& request) {
        da::Exclusion exclusion;
        utils::LocalizedString errors;
        ASSERT_TRUE(rulez::readExclusionRequest(utils::JsonValue::parseTextDefault(request), exclusion, errors))
            << errors.render();
        ASSERT_TRUE(dataAccess().area<da::IRulesEditingData>()->newExclusionForRule(
            exclusion, rulez::toRuleXml(exclusion.definition), {}, nullptr));
    };
    // The file names are alternatives: cmd.exe is excluded although x.exe doesn't match, and in
    // spite of the upper case.
    store(R"({"definition": {"name": "s", "simpleDefinition": {"0": {"fileNames": ["CMD.EXE", "x.exe"]}}},
              "ruleFamilyIds": [1001]})");
    // The line break inside the definition falls between two attributes, where XML allows white
    // space. The backslashes belong to the JSON, as the raw literal leaves them untouched.
    store(R"({"definition": {"name": "a", "isAdvanced": true, "advancedDefinition":
              "<definition><process><condition component=\"FileItem\" property=\"FileName\" condition=\"is\"
               value=\"cmd.exe\"/></process></definition>"}, "ruleFamilyIds": [1002]})");
    store(R"({"definition": {"name": "o", "simpleDefinition": {"0": {"fileNames": ["notepad.exe"]}}},
              "ruleFamilyIds": [1003]})");
    const auto engine = loadEngine();

    evaluate(*engine, bundleOf({{200, "cmd.exe", 1}}));
    writeAlarms();
    EXPECT_EQ(alarmRows(), "3\t1003\t31\t52\t200\tr3\n");
}

TEST_F(RulesEndToEndTest, ResponseActionsProduceTheirEventsUnlessDetectOnly)
{
    addRule(1, kDetectKillIsolate,
            processRule("respond", 80, {"TriggerDetection", "KillProcess", "IsolateFromNetwork"}, "cmd.exe"));
    for (const bool detectOnly : {false, true})
    {
        SCOPED_TRACE(detectOnly);
        // Has to precede loadEngine, so that the new engine is given the changed setting. The rule
        // row stays from before the loop; only alarms and recorded events are removed between the
        // passes.
        configure(detectOnly ? "DetectOnlyMode=1\n" : "");
        query("DELETE FROM alarms");
        out.clear();
        const auto engine = loadEngine();
        evaluate(*engine, bundleOf({{200, "cmd.exe", 1}}));
        writeAlarms();

        EXPECT_EQ(alarmRows(), "1\t1001\t31\t80\t200\tr1\n");
        const auto kills = out.ofType<events::KillProcessEvent>();
        // Detect-only mode takes away the responses but not the alarm, which is why the row above
        // is the same in both passes.
        EXPECT_EQ(kills.size(), detectOnly ? 0u : 1u);
        if (!kills.empty())
        {
            ASSERT_NE(kills[0]->events::BaseEvent::process, nullptr);
            EXPECT_EQ(kills[0]->events::BaseEvent::process->pid, 200u);
        }
        EXPECT_EQ(out.ofType<events::IsolationByRuleEvent>().size(), detectOnly ? 0u : 1u);
    }
}

// The threshold and sequence hits as the event store keeps them, for the matcher task to read.
class ExtendedRulesEndToEndTest : public RulesEndToEndTest
{
protected:
    void storeHits(const std::map<std::string, std::int32_t>& alarmIds, std::int32_t count, std::int32_t spanSeconds)
    {
        vqr::SqlMatchesStore store(dataAccess().core().getConnection(), *catalogue);
        // Hits carry an alarm UUID, while the store wants the row id that writeAlarms returned. A
        // UUID without a written alarm gives 0, as happens in the test below, where no alarms are
        // raised.
        const auto alarmIdOf = [&](const boost::uuids::uuid& uuid) {
            const auto found = alarmIds.find(boost::uuids::to_string(uuid));
            return found == alarmIds.end() ? 0 : found->second;
        };
        for (const auto* hit : out.ofType<events::RuleMatchedThresholdHitEvent>())
        {
            vqr::SqlMatchesStore::PendingMatch match;
            match.kind = vqr::SqlMatchesStore::thresholdMatchKind;
            match.ruleId = hit->ruleId;
            match.alarmId = alarmIdOf(hit->alarmUuid);
            match.time = hit->triggerTime.time_since_epoch().count();
            // Count and span come from the caller, not from the hit, so they have to repeat the
            // values in the rule's XML: 2 and 60 for a threshold with count 2 and interval 1m.
            match.matchCount = count;
            match.spanSeconds = spanSeconds;
            match.computerId = kComputer;
            store.insertMatch(match);
        }
        for (const auto* step : out.ofType<events::RuleMatchedSequenceStepEvent>())
        {
            vqr::SqlMatchesStore::PendingMatch match;
            match.kind = vqr::SqlMatchesStore::sequenceMatchKind;
            match.ruleId = step->ruleId;
            match.alarmId = alarmIdOf(step->alarmUuid);
            match.time = step->triggerTime.time_since_epoch().count();
            // A sequence match also says which step it is and how many there are, which the
            // matcher needs to tell steps in order from steps out of order.
            match.stepCount = static_cast<std::int32_t>(step->sequenceStepCount);
            match.stepIndex = static_cast<std::int32_t>(step->currentStep);
            match.matchCount = count;
            match.spanSeconds = spanSeconds;
            match.computerId = kComputer;
            store.insertMatch(match);
        }
    }

    void runMatchers()
    {
        vqr::SqlMatchesStoreFactory stores([this] { return factory.create().core().getConnection(); }, *catalogue);
        vqr::ExtendedIncidentRulesMatcherTask task(log, stores, writers.factory(), clock);
        task.run();
    }

    // One hour after the bundle's start, so every hit of the cases, the latest at 90 seconds,
    // already lies in the past when the matcher runs.
    vqtest::FakeTimeSource clock{utils::TimePoint(utils::Ticks((kBundleTime + 3600) * kSecond))};
    vqtest::RecordingWriters writers;
};

TEST_F(ExtendedRulesEndToEndTest, ThresholdsAndSequencesBecomeIncidentsOnlyWithinTheirWindow)
{
    const std::string threshold = ruleXml("burst", 70, {"ReportIncident"},
                                          "<threshold count=\"2\" interval=\"1m\"><detection><process>" +
                                              imageIs("net.exe") + "</process></detection></threshold>");
    const std::string detections = "<detection><process>" + imageIs("whoami.exe") + "</process></detection>" +
                                   "<detection><process>" + imageIs("net.exe") + "</process></detection>";
    // The order of the detections is the order of the steps: whoami.exe first, net.exe second,
    // both within one minute.
    const std::string sequence =
        ruleXml("recon", 70, {"ReportIncident"}, "<sequence count=\"1\" maxSpan=\"1m\">" + detections + "</sequence>");
    struct Case
    {
        const char* what;
        std::string rule;
        std::int32_t count;
        std::vector<Start> starts;
        bool incident;
        std::int64_t first;  // seconds after the bundle's start of the window reported
        std::int64_t last;
    };
    // The limit is inclusive: with a one-minute interval, hits at 0 and 60 seconds make an
    // incident and hits at 0 and 61 don't. The first and last values are compared only for
    // thresholds that become incidents.
    const std::vector<Case> cases = {
        {"threshold: two hits within the interval", threshold, 2, {{1, "net.exe", 0}, {2, "net.exe", 30}}, true, 0, 30},
        {"threshold: the second hit exactly one interval later",
         threshold,
         2,
         {{1, "net.exe", 0}, {2, "net.exe", 60}},
         true,
         0,
         60},
        {"threshold: the second hit past the interval",
         threshold,
         2,
         {{1, "net.exe", 0}, {2, "net.exe", 61}},
         false,
         0,
         0},
        {"threshold: one hit only", threshold, 2, {{1, "net.exe", 0}, {2, "cmd.exe", 10}}, false, 0, 0},
        {"sequence: both steps in order within the span",
         sequence,
         1,
         {{1, "whoami.exe", 0}, {2, "net.exe", 40}},
         true,
         0,
         40},
        {"sequence: the second step past the span",
         sequence,
         1,
         {{1, "whoami.exe", 0}, {2, "net.exe", 90}},
         false,
         0,
         0},
        {"sequence: the steps out of order", sequence, 1, {{1, "net.exe", 0}, {2, "whoami.exe", 10}}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        out.clear();
        writers.clear();
        addRule(7, kReportIncident, c.rule);
        const auto engine = loadEngine();
        evaluate(*engine, bundleOf(c.starts));
        // A threshold or sequence step raises no alarm of its own.
        EXPECT_TRUE(out.ofType<events::RuleActivatedAlarmEvent>().empty());
        // writeAlarms has nothing to write here, so its map is empty and the matches are stored
        // with alarm id 0. The 60 is the one minute of both rules in seconds.
        storeHits(writeAlarms(), c.count, 60);
        // At least one hit must be stored, or the cases without an incident would pass with
        // nothing for the matcher to judge.
        ASSERT_FALSE(query("SELECT COUNT(*) FROM vqr_matches") == "0\n");

        runMatchers();

        const auto reports = writers.ofType<events::ReportIncidentEvent>();
        ASSERT_EQ(reports.size(), c.incident ? 1u : 0u);
        // What became an incident is cleared; what did not stays pending for later hits.
        EXPECT_EQ(query("SELECT COUNT(*) FROM vqr_matches") == "0\n", c.incident);
        if (!c.incident)
            continue;
        EXPECT_EQ(reports[0].first, kComputer);
        EXPECT_EQ(reports[0].second->ruleId, 7);
        // Only a threshold window carries its first and last hit.
        if (c.rule == sequence)
            continue;
        ASSERT_TRUE(reports[0].second->aggregation.has_value());
        EXPECT_EQ(reports[0].second->aggregation->firstMatchTime.time_since_epoch().count(),
                  (kBundleTime + c.first) * kSecond);
        EXPECT_EQ(reports[0].second->aggregation->lastMatchTime.time_since_epoch().count(),
                  (kBundleTime + c.last) * kSecond);
    }
}

}  // namespace rules_e2e_test
