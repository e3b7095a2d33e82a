/*
 * Drives a SqlWriterWorker against a MySQL database with the shipped schema and checks what it
 * leaves behind. A test builds alarm, rule action or report events and hands them to consume; rows
 * are read back as text, after flush where the work is done per batch. The fixture owns the
 * connections, configuration and recorders, and makeWorker ties them to a new worker for given ini
 * settings. The database outlives the single test, so SetUp clears the alarm tables, and tests
 * touching other tables prepare or restore those themselves. Recording classes for flood
 * prevention, incidents and notifications keep what the worker tells them.
 */
#include <boost/uuid/uuid.hpp>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/SystemTimeSource.h"
#include "db/SqlRequest.h"
#include "db/access/DataAreas.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/ActionTakenEvent.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/DiagnosticEvent.h"
#include "events/model/DropEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/MarkAsResolvedEvent.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleDescription.h"
#include "events/model/RuleHitCount.h"
#include "events/model/RuleMatchedSequenceStepEvent.h"
#include "events/model/RuleMatchedThresholdHitEvent.h"
#include "events/model/ShutdownEvent.h"
#include "events/model/StoreEvent.h"
#include "events/model/TriggeredAlarmContext.h"
#include "eventwriter/ETWCacheStats.h"
#include "eventwriter/ExistingProcessReference.h"
#include "eventwriter/IIncidentsWriter.h"
#include "eventwriter/SqlWriterWorker.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "eventwriter/delayed/SqlRulesHitCountWriter.h"
#include "rules/alarms/AlarmsFloodPrevention.h"
#include "rules/alarms/AlarmsFloodPreventionWorker.h"
#include "rules/alarms/FloodPreventionHandler.h"
#include "rules/alarms/IDetectionsMuteNotifier.h"
#include "support/FakeTimeSource.h"
#include "support/FakeTreeNode.h"
#include "support/NullNotificationHandler.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

namespace writer_alarms_test
{

// The id given to the fixture's tree node. It comes back as client_id in the alarm and match rows
// and as group_id in alarms_muting, so the literal 5 in expected rows and inserted events has to
// follow it.
constexpr std::int32_t kComputer = 5;
// 2026-12-11 14:40:00 UTC.
const utils::TimePoint kNow{utils::Ticks(17'970'000'000'000'000)};

// Puts the value in the first byte and 0x42 in the last, with zeros between, so that
// HEX(LEFT(uuid, 1)) is enough to tell alarms apart. For example, uuidOf(10) reads back as 0A and
// uuidOf(77) appears in the log as 4d000000-...-000000000042.
boost::uuids::uuid uuidOf(std::uint8_t value)
{
    boost::uuids::uuid uuid{};
    uuid.data[0] = value;
    uuid.data[15] = 0x42;
    return uuid;
}

// The alarm has a null process, so two alarms built here for the same rule count as repeats on one
// process unless allowMultiple is set. The family id in the stored row is not set here: it comes
// from the rules table.
events::RuleActivatedAlarmEvent ruleAlarm(std::int32_t ruleId, std::uint8_t uuid, bool allowMultiple = false)
{
    events::RuleActivatedAlarmEvent alarm(nullptr, kNow);
    alarm.ruleId = ruleId;
    alarm.description = rules::makeRuleDescription(u"suspicious start", 70);
    alarm.severityScore = 70;
    // The cast selects the TriggeredAlarmContext member, which is the one RecordingFloodPrevention
    // compares when it decides whether an alarm is muted.
    static_cast<events::TriggeredAlarmContext&>(alarm).alarmUuid = uuidOf(uuid);
    alarm.allowMultipleAlarmsPerProcess = allowMultiple;
    return alarm;
}

// The UUID ties an action to the alarm it belongs to. With nullopt the rule keeps its default
// alarm UUID, which the tests use for actions that have no alarm. The rule id is 7 either way.
events::TriggeredRule actionOf(std::optional<std::uint8_t> alarmUuid)
{
    events::TriggeredRule rule;
    rule.ruleId = 7;
    if (alarmUuid)
        rule.alarmUuid = uuidOf(*alarmUuid);
    return rule;
}

// Records what the writer suggests about disabled exclusions.
class RecordingNotifications : public vqtest::NullNotificationHandler
{
public:
    // Keeps the pair in the order exclusion, then rule; the expected lists in the test rely on
    // that order.
    void onEnableExclusionSuggestion(int exclusionId, int ruleId) override
    {
        suggestions.emplace_back(exclusionId, ruleId);
    }
    std::vector<std::pair<int, int>> suggestions;
};

// The shipped catalogue with one statement text replaced.
class OverridingCatalogue : public dbc::ISqlStatementsHandler
{
public:
    // Keeps a reference to the shipped catalogue, which therefore has to outlive this object. The
    // replacement request is built once here, so getStatement can hand out a reference to it.
    OverridingCatalogue(const dbc::ISqlStatementsHandler& shipped, ESqlStatement id, std::string text)
        : m_shipped(shipped), m_id(id), m_request(id, std::move(text))
    {
    }
    const dbc::SqlRequest& getStatement(ESqlStatement id) const override
    {
        // Both branches yield long-lived objects, as the result is returned by reference. Other
        // statement ids fall through to the shipped catalogue, so the worker still runs normally
        // apart from the one replaced text.
        return id == m_id ? m_request : m_shipped.getStatement(id);
    }
    dbc::EDbmsType getDbmsType() const override { return m_shipped.getDbmsType(); }

private:
    const dbc::ISqlStatementsHandler& m_shipped;
    ESqlStatement m_id;
    dbc::SqlRequest m_request;
};

// Mutes the alarms of one UUID and records what the completion learns of the others.
class RecordingFloodPrevention : public rules::AlarmsFloodPrevention
{
public:
    explicit RecordingFloodPrevention(boost::uuids::uuid muted) : m_muted(muted) {}
    bool isMuted(const events::BaseEvent& event) override
    {
        // Events that are no alarms give a null pointer here and so are never muted.
        const auto* alarm = dynamic_cast<const events::TriggeredAlarmContext*>(&event);
        return alarm && alarm->alarmUuid == m_muted;
    }
    void complete(const AlarmIdLookup& storedAlarmIds) override
    {
        // Asks for the fixed UUIDs 1 to 3 whether or not the batch held them, so ids gets three
        // entries for each completion, in that order. A test using this class should number its
        // alarms accordingly.
        for (std::uint8_t value : {1, 2, 3})
            ids.push_back(storedAlarmIds(uuidOf(value)));
    }
    std::vector<std::int64_t> ids;

private:
    boost::uuids::uuid m_muted;
};

// Records the incident events and, at flush, the ids its lookup gives for the first alarms.
class RecordingIncidentsWriter : public eventwriter::IIncidentsWriter
{
public:
    // Answers true so that the event counts as handled. The same event arriving twice is recorded
    // twice; nothing is filtered here.
    bool consume(events::BaseEvent& event) override
    {
        consumed.push_back(event.uuid);
        return true;
    }
    // Uses the stored lookup, so setAlarmIdLookup has to be called before flush. Two entries are
    // appended for each flush, for alarm UUIDs 1 and 2.
    void flush() override
    {
        for (std::uint8_t value : {1, 2})
            ids.push_back(lookup(uuidOf(value)));
    }
    void setAlarmIdLookup(AlarmIdLookup alarmIds) override { lookup = std::move(alarmIds); }
    std::vector<boost::uuids::uuid> consumed;
    std::vector<std::int32_t> ids;
    AlarmIdLookup lookup;
};

}  // namespace writer_alarms_test

using namespace writer_alarms_test;

// A worker over a database with the shipped schema; each test starts from empty alarm tables.
class WriterAlarmsTest : public ::testing::Test
{
protected:
    // The schema is set up once for the suite because each test only needs clean rows. The
    // fixture's member initialisers already use this pointer, so it must exist before the first
    // fixture object is constructed.
    static void SetUpTestSuite() { shipped = new vqtest::ShippedDataAccess("writer_alarms"); }
    static void TearDownTestSuite()
    {
        delete shipped;
        shipped = nullptr;
    }

    void SetUp() override
    {
        // Only the tables listed here are emptied. Tests that write to events, clients or
        // alarms_muting clear those themselves, and one that writes to a further table has to do
        // the same or extend this list.
        for (const char* table :
             {"alarms", "rules", "vqr_matches", "detection_incident_rules", "diagnostic_tasks",
              "diagnostic_task_detections", "exclusions", "exclusions_to_rule", "sandvault_submissions", "modules"})
            shipped->query(std::string("DELETE FROM ") + table);
        // Rules 7 and 8 share a name but not an id or family, so an alarm's rule can be told only
        // by its id. Their ids equal their family ids, so a test that must distinguish the two
        // inserts its own rule.
        shipped->query("INSERT INTO rules (id, family_id, name, xml) VALUES (7, 7, 'suspicious start', ''), "
                       "(8, 8, 'suspicious start', '')");
    }

    std::unique_ptr<utils::ConfigurationManager> configure(const std::string& serverSection)
    {
        const auto ini = dir.path() / "server.ini";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the configuration manager is constructed. A second call truncates the file and
        // starts over with the new section.
        std::ofstream(ini) << "[Server]\n" << serverSection;
        return std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
    }

    // The collaborators a test may swap. A null statements pointer means the shipped catalogue;
    // the other pointers are passed on as they are, null included. The pointed-to objects belong
    // to the test and should be declared before the worker, so that they are destroyed after it.
    struct Options
    {
        const dbc::ISqlStatementsHandler* statements = nullptr;
        rules::AlarmsFloodPrevention* floodPrevention = nullptr;
        eventwriter::IIncidentsWriter* incidents = nullptr;
        eventwriter::SqlDelayedWriters* delayedWriters = nullptr;
        std::optional<eventwriter::SqlSyncWriter::TimestampThresholds> thresholds;
    };

    std::unique_ptr<eventwriter::SqlWriterWorker> makeWorker(const std::string& serverSection = "")
    {
        return makeWorker(serverSection, Options());
    }

    // Each call replaces the fixture's configuration and destroys the one made by the previous
    // call, so a test should go on with the newest worker. The section text is placed below
    // [Server] and needs its own line ends, such as "Cloud=true\n".
    std::unique_ptr<eventwriter::SqlWriterWorker> makeWorker(const std::string& serverSection, const Options& options)
    {
        configuration = configure(serverSection);
        // The worker gets the fixture's own log, stats, notifications and data areas, so a test
        // can inspect them after flush. The completion callback replaces completedTasks rather
        // than adding to it, so only the last report is kept.
        auto worker = std::make_unique<eventwriter::SqlWriterWorker>(
            eventwriter::SqlWriterWorker::Collaborators{
                .reporting = log,
                .connectionManager = *connections,
                .configuration = *configuration,
                .statements = *(options.statements ? options.statements : catalogue.get()),
                .data = {*dataServer, *dataTranslations, *dataHistory},
                .cacheStats = stats,
                .time = utils::defaultTimeSource(),
                .node = node,
                .notificationHandler = &notifications,
                .floodPrevention = options.floodPrevention,
                .incidentsWriter = options.incidents,
                .delayedWriters = options.delayedWriters,
                .onDiagnosticTasksCompleted = [this](const std::unordered_set<int>& tasks) { completedTasks = tasks; }},
            eventwriter::SqlWriterWorker::Options{.mode = eventwriter::SqlSyncWriter::EventPass,
                                                  .thresholds = options.thresholds,
                                                  .retryOptions =
                                                      dbc::RetryOptions{[](std::int64_t) { return false; }, 1u}});
        // Fixes the time that rule matches are aged against at kNow. Without it the expiry test
        // would depend on the day it runs, as its boundary lies exactly one day before kNow.
        worker->setMatchTimeSource(clock);
        return worker;
    }

    // Returns columns separated by tabs and ends each row with a newline, which is why the
    // expected texts look like "8\t8\n". No rows give an empty string.
    std::string query(const std::string& sql) { return shipped->query(sql); }

    static vqtest::ShippedDataAccess* shipped;
    vqtest::TempDir dir;
    // Members are initialised in the order they are declared: log has to come before connections,
    // which takes it, and dataAccess before the three data areas drawn from it. Keep this order
    // when adding members.
    vqtest::RecordingReporter log{0};
    vqtest::FakeTimeSource clock{kNow};
    RecordingNotifications notifications;
    std::unordered_set<int> completedTasks;
    std::shared_ptr<groups::INode> node = std::make_shared<vqtest::FakeTreeNode>(kComputer, da::NodeInfo{});
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    std::unique_ptr<dbc::ConnectionManager> connections = std::make_unique<dbc::ConnectionManager>(
        log, std::make_unique<dbc::my_sql::DriverImpl>(), shipped->database().settings(), nullptr, false, false, false,
        utils::defaultTimeSource());
    da::DataAreas dataAccess = shipped->create(3);
    std::shared_ptr<da::IDatabaseServerData> dataServer = dataAccess.area<da::IDatabaseServerData>();
    std::shared_ptr<da::IContentTranslationsData> dataTranslations = dataAccess.area<da::IContentTranslationsData>();
    std::shared_ptr<da::IActionHistoryData> dataHistory = dataAccess.area<da::IActionHistoryData>();
    eventwriter::ETWCacheStats stats;
};

vqtest::ShippedDataAccess* WriterAlarmsTest::shipped = nullptr;

// Feeds one batch with a first alarm, a repeat, another rule's alarm, an unknown rule's alarm and
// two actions. consume answers true for the repeat and the unknown rule as well: the return value
// says that the event was handled, not that a row will be written.
TEST_F(WriterAlarmsTest, RuleAlarmsReachTheAlarmsTableOncePerRuleAndProcessWithTheirActionFlags)
{
    auto worker = makeWorker();
    auto first = ruleAlarm(7, 1);
    auto repeat = ruleAlarm(7, 2);
    auto otherRule = ruleAlarm(8, 3);
    auto unknownRule = ruleAlarm(99, 4);
    // Both actions name alarm 1 and change its row instead of adding one. Together they set 0x400
    // and 0x2000 on top of the 1 that rule 8's untouched alarm also has, so rule 7's flags read
    // 1024 + 8192 + 1 = 9217.
    events::KillProcessEvent kill(actionOf(1));
    events::ShutdownEvent shutdown(actionOf(1));
    events::ShutdownEvent withoutAlarm(actionOf(std::nullopt));
    for (events::BaseEvent* event :
         std::vector<events::BaseEvent*>{&first, &repeat, &otherRule, &unknownRule, &kill, &shutdown})
        EXPECT_TRUE(worker->consume(*event));
    // A rule action without an alarm changes nothing and is not handled.
    EXPECT_FALSE(worker->consume(withoutAlarm));
    worker->flush();

    // The repeat of rule 7 on the same process is not written; another rule's alarm is; the unknown rule's
    // alarm is dropped.
    EXPECT_EQ(query("SELECT alarm_type, rule_id, family_id, flags, client_id, severity FROM alarms ORDER BY id"),
              "1\t7\t7\t" + std::to_string(0x400 | 0x2000 | 1) + "\t5\t70\n1\t8\t8\t1\t5\t70\n");
    EXPECT_EQ(query("SELECT HEX(uuid) FROM alarms ORDER BY id"),
              "01000000000000000000000000000042\n03000000000000000000000000000042\n");
    EXPECT_TRUE(log.contains("Alarm was triggered by nonexistent rule (id 99)"));

    // A later batch of the same worker still knows the stored alarm of rule 7 on the process.
    auto later = ruleAlarm(7, 5);
    // The UUID is new, but rule and process are those of alarm 1. The count stays at 2 because the
    // worker remembers stored alarms beyond the flush.
    worker->consume(later);
    worker->flush();
    EXPECT_EQ(query("SELECT COUNT(*) FROM alarms"), "2\n");
}

// Shows that each event class ends up with its own alarm_type: malware 2, exploit 4, firewall 5,
// blocked address 7 and crypto blocker 8. Here ordering by id gives the order of consumption, and
// UUID values 10 to 14 read back as 0A to 0E.
TEST_F(WriterAlarmsTest, DetectionsOfEveryKindAreStored)
{
    auto worker = makeWorker();
    events::MalwareAlarmEvent malware(nullptr, kNow);
    malware.alarmUuid = uuidOf(10);
    malware.malwareName = u"Eicar";
    events::ExploitDetectedAlarmEvent exploit(nullptr, kNow);
    exploit.alarmUuid = uuidOf(11);
    events::FirewallDetectionAlarmEvent firewall(nullptr, kNow);
    firewall.alarmUuid = uuidOf(12);
    events::BlockedAddressAlarmEvent blocked(nullptr, kNow);
    blocked.alarmUuid = uuidOf(13);
    blocked.URL = u"http://example.invalid/";
    events::CryptoBlockerDetectionAlarmEvent crypto(nullptr, kNow);
    crypto.alarmUuid = uuidOf(14);
    for (events::BaseEvent* event : std::vector<events::BaseEvent*>{&malware, &exploit, &firewall, &blocked, &crypto})
        EXPECT_TRUE(worker->consume(*event));
    worker->flush();
    EXPECT_EQ(query("SELECT alarm_type, HEX(LEFT(uuid, 1)), client_id FROM alarms ORDER BY id"),
              "2\t0A\t5\n4\t0B\t5\n5\t0C\t5\n7\t0D\t5\n8\t0E\t5\n");
    EXPECT_EQ(query("SELECT threat_name FROM alarms WHERE alarm_type = 2"), "Eicar\n");
}

// Covers both ways to resolve an alarm: within the batch that stores it, where no row exists yet
// when the event is consumed, and in a later batch, where the row is already in the table. In both
// cases the alarm is found by alarmToResolve.
TEST_F(WriterAlarmsTest, AnAlarmResolvedInItsOwnBatchIsStoredResolvedAndUnknownAlarmsAreOnlyLogged)
{
    auto worker = makeWorker();
    auto alarm = ruleAlarm(7, 1);
    events::MarkAsResolvedEvent resolve(actionOf(1));
    resolve.alarmToResolve = uuidOf(1);
    // No alarm has UUID 77. consume still answers true, and the only trace is the log line checked
    // below.
    events::MarkAsResolvedEvent unknown(actionOf(std::nullopt));
    unknown.alarmToResolve = uuidOf(77);
    worker->consume(alarm);
    EXPECT_TRUE(worker->consume(resolve));
    EXPECT_TRUE(worker->consume(unknown));
    worker->flush();
    EXPECT_EQ(query("SELECT resolved, status, flags & 0x2000000 <> 0 FROM alarms"), "1\t5\t1\n");
    // One audit record of the resolution, by the server (the UUID column names the alarm).
    EXPECT_EQ(query("SELECT a.id = h.object_id, h.object_type, h.operation, HEX(h.user_uuid) FROM "
                    "action_history h JOIN alarms a"),
              "1\t1\t11\t01000000000000000000000000000042\n");
    EXPECT_TRUE(log.contains("Alarm with UUID 4d000000-0000-0000-0000-000000000042 not found. Auto resolve action "
                             "not taken"));

    // A stored alarm resolved by a later batch.
    auto other = ruleAlarm(8, 2);
    worker->consume(other);
    worker->flush();
    events::MarkAsResolvedEvent later(actionOf(std::nullopt));
    later.alarmToResolve = uuidOf(2);
    worker->consume(later);
    worker->flush();
    EXPECT_EQ(query("SELECT resolved, status FROM alarms WHERE HEX(LEFT(uuid, 1)) = '02'"), "1\t5\n");
}

// The values of a match come from two sources. Repetition count and span are read from the rule's
// XML, while step count, step index, time and hash come from the event. The event's step count is
// 3 and the rule's count is 4, so mixing the two up would be noticed.
TEST_F(WriterAlarmsTest, SequenceStepsAndThresholdHitsOfStoredAlarmsReachTheMatchersTable)
{
    // The rules' repetitions and spans go with each match.
    const std::string detection = "<detection><process><condition component=\"FileItem\" property=\"FileName\" "
                                  "condition=\"is\" value=\"net.exe\"/></process></detection>";
    // Wraps a definition in a complete rule document. The result is pasted into a single-quoted
    // SQL string, so neither it nor the definition may contain a single quote.
    const auto ruleXml = [&](const std::string& definition) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>m</name><category>Test</category>"
               "<severity>70</severity></description><definition>" +
               definition + "</definition><actions><action name=\"ReportIncident\"/></actions></rule>";
    };
    // A sequence with count 4 and maxSpan 2m is expected as match_kind 1, match_count 4 and
    // time_span 120; the span is stored in seconds.
    query("UPDATE rules SET xml = '" +
          ruleXml("<sequence count=\"4\" maxSpan=\"2m\">" + detection + detection + "</sequence>") + "' WHERE id = 7");
    // A threshold with count 3 and interval 30s is expected as match_kind 2, match_count 3 and
    // time_span 30.
    query("UPDATE rules SET xml = '" +
          ruleXml("<threshold count=\"3\" interval=\"30s\">" + detection + "</threshold>") + "' WHERE id = 8");
    auto worker = makeWorker();
    auto alarm = ruleAlarm(7, 1);
    worker->consume(alarm);
    const std::int64_t now = kNow.time_since_epoch().count();
    // Ticks are 100 ns long, so 864,000,000,000 of them make 86,400 seconds, or one day. A match
    // exactly that old is still stored; one tick older is dropped.
    const std::int64_t oldest = now - 864'000'000'000;
    struct Case
    {
        const char* what;
        std::uint8_t alarm;
        std::int64_t time;
    };
    // Each case yields one sequence step and one threshold hit, eight events in all. The expired
    // match and the one for alarm 9, which is not in the batch, are dropped for both kinds, which
    // leaves four rows.
    const std::vector<Case> steps = {{"stored", 1, now - 10},
                                     {"exactly at the expiry", 1, oldest},
                                     {"expired", 1, oldest - 1},
                                     {"alarm not stored", 9, now}};
    std::vector<std::unique_ptr<events::BaseEvent>> events;
    for (const Case& c : steps)
    {
        events::SequenceStep step;
        step.ruleId = 7;
        step.alarmUuid = uuidOf(c.alarm);
        step.aggregateHash.fill(0xab);
        step.triggerTime = utils::TimePoint(utils::Ticks(c.time));
        step.sequenceStepCount = 3;
        step.currentStep = 2;
        events.push_back(std::make_unique<events::RuleMatchedSequenceStepEvent>(kNow, step));
        auto hit = std::make_unique<events::RuleMatchedThresholdHitEvent>(kNow);
        hit->ruleId = 8;
        // The hit is for rule 8 although the alarm was raised by rule 7. The alarm is found by
        // UUID alone, so the row still gets that alarm's id.
        hit->alarmUuid = uuidOf(c.alarm);
        hit->triggerTime = utils::TimePoint(utils::Ticks(c.time));
        events.push_back(std::move(hit));
    }
    for (auto& event : events)
        EXPECT_TRUE(worker->consume(*event));
    worker->flush();
    const std::string alarmId = query("SELECT id FROM alarms");
    ASSERT_NE(alarmId, "");
    // Cuts off the newline that query adds, so the id can be placed between the tabs of the
    // expected rows.
    const std::string id = alarmId.substr(0, alarmId.size() - 1);
    EXPECT_EQ(query("SELECT DISTINCT match_kind, match_count, time_span FROM vqr_matches ORDER BY match_kind"),
              "1\t4\t120\n2\t3\t30\n");
    // Steps and hits were consumed in turn, yet the rows list both steps first and then both hits,
    // so the order within the table is by kind. Threshold hits have no steps and store 0 for
    // step_count and step_index.
    EXPECT_EQ(query("SELECT match_kind, rule_id, alarm_id, match_time, step_count, step_index, client_id FROM "
                    "vqr_matches ORDER BY id"),
              "1\t7\t" + id + "\t" + std::to_string(now - 10) + "\t3\t2\t5\n" + "1\t7\t" + id + "\t" +
                  std::to_string(oldest) + "\t3\t2\t5\n" + "2\t8\t" + id + "\t" + std::to_string(now - 10) +
                  "\t0\t0\t5\n" + "2\t8\t" + id + "\t" + std::to_string(oldest) + "\t0\t0\t5\n");
    EXPECT_EQ(query("SELECT HEX(aggregate_hash) FROM vqr_matches WHERE match_kind = 1 LIMIT 1"),
              "ABABABABABABABABABABABABABABABABABABABAB\n");
}

// Both tasks are active for rule 7. Task 3 gets three reports against a limit of 3 and is reported
// as completed. Task 4's single report is dropped with its missing alarm, so it neither leaves a
// row nor completes anything.
TEST_F(WriterAlarmsTest, DiagnosticReportsOfStoredAlarmsCompleteTheirTaskAtTheLimit)
{
    query("INSERT INTO diagnostic_tasks (id, rule_id, is_active, created, last_update) VALUES (3, 7, 1, "
          "UTC_TIMESTAMP(), UTC_TIMESTAMP()), (4, 7, 1, UTC_TIMESTAMP(), UTC_TIMESTAMP())");
    auto worker = makeWorker("DiagnosticDetectionLimit=3\n");
    auto alarm = ruleAlarm(7, 1);
    worker->consume(alarm);
    std::vector<std::unique_ptr<events::DiagnosticEvent>> reports;
    events::DiagnosticTask task;
    task.taskId = 3;
    for (int i = 0; i < 3; ++i)
        reports.push_back(
            std::make_unique<events::DiagnosticEvent>(nullptr, kNow, actionOf(1), "report " + std::to_string(i), task));
    // Task 4's report belongs to an alarm the batch did not store.
    task.taskId = 4;
    reports.push_back(std::make_unique<events::DiagnosticEvent>(nullptr, kNow, actionOf(9), "lost", task));
    for (auto& report : reports)
        EXPECT_TRUE(worker->consume(*report));
    // The report text moved into the batch.
    EXPECT_EQ(reports[0]->report, "");
    worker->flush();
    EXPECT_EQ(query("SELECT task_id, data FROM diagnostic_task_detections ORDER BY data"),
              "3\treport 0\n3\treport 1\n3\treport 2\n");
    EXPECT_EQ(completedTasks, (std::unordered_set<int>{3}));
}

// The last constructor argument decides the outcome: 0 is success and anything seen here
// otherwise, namely 1, is failure. Success sets state 1, the time of sending and a submission row;
// failure sets state 2 and leaves the other two alone.
TEST_F(WriterAlarmsTest, SandboxSubmissionsSetTheModuleStateAndRecordSuccessfulSubmissions)
{
    query("INSERT INTO modules (moduleId) VALUES (41), (42)");
    auto worker = makeWorker();
    std::array<std::uint8_t, 32> key{};
    key.fill(0xc3);
    events::ActionTakenEvent failed(kNow, 41, 2, events::SandvaultSubmission{key}, 1);
    events::ActionTakenEvent succeeded(kNow, 42, 2, events::SandvaultSubmission{key}, 0);
    // Names module 42 with a success code but has no submission attached. Module 42 must therefore
    // still be in state 0 with no sending time after the first flush.
    events::ActionTakenEvent other(kNow, 42, 2, std::monostate{}, 0);
    worker->consume(failed);
    worker->consume(other);
    worker->flush();
    EXPECT_EQ(query("SELECT moduleId, sandvaultState, sandvaultSentOn IS NULL FROM modules ORDER BY moduleId"),
              "41\t2\t1\n42\t0\t1\n");
    std::string hex;
    for (int i = 0; i < 32; ++i)
        hex += "C3";
    EXPECT_TRUE(log.contains("SandvaultSubmission: hashKey: " + hex + ", success: no"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM sandvault_submissions"), "0\n");

    worker->consume(succeeded);
    worker->flush();
    EXPECT_EQ(query("SELECT sandvaultState, sandvaultSentOn IS NULL FROM modules WHERE moduleId = 42"), "1\t0\n");
    EXPECT_TRUE(log.contains("success: yes"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM sandvault_submissions"), "1\n");
}

TEST_F(WriterAlarmsTest, ADisabledExclusionHitOftenEnoughSuggestsEnablingIt)
{
    query("INSERT INTO exclusions (id, name, xml, enabled, disabledHitCount) VALUES (4, 'x', '', 0, 8)");
    query("INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (4, 7)");
    auto worker = makeWorker();
    events::RuleHitCount early(kNow);
    // For an exclusion's hit the ruleId field holds the exclusion id, here 4, and not the id of a
    // rule.
    early.ruleId = 4;
    early.isExclusion = true;
    early.isEnabled = false;
    auto alarm = ruleAlarm(7, 1);
    // The copy is made before early is consumed, since consume may change the event it is given.
    events::RuleHitCount afterAlarm = early;
    // The hit before any alarm counts but names no alarm; 8 stored + 1 + 1 reaches the barrier of 10.
    worker->consume(early);
    worker->consume(alarm);
    worker->consume(afterAlarm);
    worker->flush();
    // The pair names exclusion 4 and rule 7. The rule comes from the alarm consumed between the
    // two hits, whose family the exclusion is linked to in exclusions_to_rule.
    EXPECT_EQ(notifications.suggestions, (std::vector<std::pair<int, int>>{{4, 7}}));
}

// The partition name goes into the statement text as an identifier, where a bound parameter cannot
// stand, so the worker has to check its form first. A name that fails the check is logged and the
// search ends with 0, which means no triggering event.
TEST_F(WriterAlarmsTest, APartitionNameThatIsNoIdentifierIsNeverFormattedIntoTheStatement)
{
    // The replaced statement keeps one {} for its argument and returns its row when that is
    // positive, so the odd name does reach the worker's check.
    const OverridingCatalogue hostile(*catalogue, dbc::sqlStatement<"PROC_GET_PARTITION_FOR_TIMESTAMP">(),
                                      "SELECT 'p1) WHERE 1 = 0; DROP TABLE alarms; --' FROM DUAL WHERE {} > 0");
    Options options;
    options.statements = &hostile;
    auto worker = makeWorker("", options);
    auto connection = connections->getConnection(1);
    const auto process = std::make_shared<eventwriter::ExistingProcessReference>(12, 0, 1, nullptr, nullptr);
    EXPECT_EQ(worker->findTriggeringEventId(*connection, -1, kNow.time_since_epoch().count(), process), 0);
    EXPECT_TRUE(log.contains("partition name for the triggering event is not an identifier"));
    // The alarms table still being listed shows that no part of the name was run as SQL.
    EXPECT_EQ(query("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'alarms'"),
              "1\n");

    // Without a day partition of the events there is no triggering event to find.
    auto plain = makeWorker();
    // This relies on the events table having no partitions, the state in which the partition test
    // leaves it.
    EXPECT_EQ(plain->findTriggeringEventId(*connection, -1, kNow.time_since_epoch().count(), process), 0);
}

// Changes the layout of the shared events table and undoes it at the end. If the test is extended,
// the restoring statements have to stay last, because other tests expect an unpartitioned table.
TEST_F(WriterAlarmsTest, ATriggeringEventIsFoundInTheDayPartitionOfItsTime)
{
    // Storage partitions the events by day; the partition of the trigger's day holds its event.
    query("ALTER TABLE events DROP PRIMARY KEY, ADD PRIMARY KEY (eventId, timestamp) PARTITION BY RANGE "
          "(TO_DAYS(timestamp)) (PARTITION p20261211 VALUES LESS THAN (TO_DAYS('2026-12-12')), PARTITION p20261212 "
          "VALUES LESS THAN (TO_DAYS('2026-12-13')), PARTITION pmax VALUES LESS THAN MAXVALUE)");
    // Event 901 belongs to the process and 902 to its parent, one hour later. Event 903 is on
    // computer 6 and 904 lies in the next day's partition, so neither qualifies although both name
    // process 12. The newest remaining one is 902.
    query("INSERT INTO events (eventId, client, timestamp, opcode, process) VALUES (901, 5, '2026-12-11 10:00:00', 1, "
          "12), (902, 5, '2026-12-11 11:00:00', 1, 3), (903, 6, '2026-12-11 11:00:00', 1, 12), (904, 5, "
          "'2026-12-12 11:00:00', 1, 12)");
    auto worker = makeWorker();
    auto connection = connections->getConnection(1);
    const auto parent = std::make_shared<eventwriter::ExistingProcessReference>(3, 0, 0, nullptr, nullptr);
    const auto process = std::make_shared<eventwriter::ExistingProcessReference>(12, 0, 1, parent, nullptr);
    const std::int64_t time = kNow.time_since_epoch().count();
    // The newest event of the process or its parent on this computer in the day's partition.
    EXPECT_EQ(worker->findTriggeringEventId(*connection, -1, time, process), 902);
    // A process not stored has no triggering event.
    const auto unstored = std::make_shared<eventwriter::ExistingProcessReference>(-1, 0, 1, nullptr, nullptr);
    EXPECT_EQ(worker->findTriggeringEventId(*connection, -1, time, unstored), 0);
    query("DELETE FROM events");
    // Partitioning has to go first: as long as the table is split by timestamp, MySQL refuses a
    // primary key without that column.
    query("ALTER TABLE events REMOVE PARTITIONING");
    query("ALTER TABLE events DROP PRIMARY KEY, ADD PRIMARY KEY (eventId)");
}

// Works on the records held in memory and never flushes: each case adds one record, sets its
// state, consumes one action and looks at the filtered flag. A drop sets the flag and a store
// clears it, each only under the conditions named in the cases.
TEST_F(WriterAlarmsTest, DropAndStoreActionsChangeTheNewestRecordAsTheirSettingsAllow)
{
    events::ShutdownEvent sample(actionOf(std::nullopt));
    events::DropEvent drop(actionOf(std::nullopt));
    events::StoreEvent notEvaluated(actionOf(std::nullopt));
    notEvaluated.isOperationEvaluated = false;
    events::StoreEvent store(actionOf(std::nullopt));
    // filteredBefore and alarmContext describe the record before the action, and code is the
    // operation code it was added with. The action pointers refer to the events above, which are
    // shared between the cases.
    struct Case
    {
        const char* what;
        std::string settings;
        std::uint8_t code;
        bool filteredBefore;
        std::uint8_t alarmContext;
        events::BaseEvent* action;
        bool filteredAfter;
    };
    // The value 32767 has its fifteen lowest bits set, which makes a drop pointless; the value 1
    // sets a single bit and is enough for stores to take effect. The two rows with notEvaluated
    // differ only in the code, 0 against 201, and that alone decides whether the record is kept.
    const std::vector<Case> cases = {
        {"a drop filters the newest record", "", 0, false, 0, &drop, true},
        {"a drop leaves an alarm's triggering record", "", 0, false, 1, &drop, false},
        {"a drop does nothing when every event is filtered anyway", "filterOutDatabaseEvents=32767\n", 0, false, 0,
         &drop, false},
        {"a store does nothing without an event filter", "", 0, true, 0, &store, true},
        {"a store keeps the filtered record", "filterOutDatabaseEvents=1\n", 0, true, 0, &store, false},
        {"a store whose operation was not evaluated leaves a file row", "filterOutDatabaseEvents=1\n", 0, true, 0,
         &notEvaluated, true},
        {"a store whose operation was not evaluated keeps a start through the parent", "filterOutDatabaseEvents=1\n",
         201, true, 0, &notEvaluated, false},
        {"a store does nothing when stores are not handled", "filterOutDatabaseEvents=1\nHandleStoreEvents=false\n", 0,
         true, 0, &store, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto worker = makeWorker(c.settings);
        // The record gets its own clone, so sample can serve the next case. The action affects the
        // newest record, so nothing else may be added between here and consume.
        eventwriter::SqlEventRecord& record = worker->addEventRecord(sample.clone(), c.code);
        worker->setEventFilteredOut(record, c.filteredBefore);
        record.alarmContext = c.alarmContext;
        worker->consume(*c.action);
        EXPECT_EQ(worker->getEventRecords().back().filtered, c.filteredAfter ? 1 : 0);
    }
}

// The skipped alarm still moves the age filter's newest time forward, to one hour before kNow. It
// is not remembered as stored, though: the second alarm has the same rule and process and is
// written nevertheless.
TEST_F(WriterAlarmsTest, AlarmsOlderThanTheThresholdAreSkippedButStillCountAsSeen)
{
    Options options;
    // The second value is the one that applies to alarms. The alarm stamped exactly kNow is
    // stored, so the limit itself still passes.
    options.thresholds = eventwriter::SqlSyncWriter::TimestampThresholds{0, kNow.time_since_epoch().count()};
    auto worker = makeWorker("", options);
    auto old = ruleAlarm(7, 1);
    old.timestamp = kNow - std::chrono::hours(1);
    EXPECT_TRUE(worker->consume(old));
    EXPECT_EQ(worker->getAlarmsAgeFilter().newest, old.timestamp.time_since_epoch().count());
    auto current = ruleAlarm(7, 2);
    worker->consume(current);
    worker->flush();
    EXPECT_EQ(query("SELECT HEX(LEFT(uuid, 1)) FROM alarms"), "02\n");
}

// The two receivers get different answers for the repeat. Flood prevention is given the id of the
// alarm it repeats, whereas the incidents writer gets 0. The muted alarm is unknown to the lookup
// and yields -1.
TEST_F(WriterAlarmsTest, FloodPreventionAndTheIncidentsWriterLearnTheStoredIdsOfTheBatch)
{
    RecordingFloodPrevention flood(uuidOf(3));
    RecordingIncidentsWriter incidents;
    Options options;
    options.floodPrevention = &flood;
    options.incidents = &incidents;
    auto worker = makeWorker("", options);
    auto first = ruleAlarm(7, 1);
    auto repeat = ruleAlarm(7, 2);
    auto muted = ruleAlarm(8, 3);
    events::ReportIncidentEvent report(actionOf(1));
    report.ruleId = 31;
    // An exact copy of the first report. Both reach the incidents writer, but rule 31 is linked to
    // the alarm by a single row.
    events::ReportIncidentEvent again = report;
    for (events::BaseEvent* event : std::vector<events::BaseEvent*>{&first, &repeat, &muted, &report, &again})
        EXPECT_TRUE(worker->consume(*event));
    worker->flush();

    const std::string stored = query("SELECT id FROM alarms");
    ASSERT_EQ(query("SELECT COUNT(*) FROM alarms"), "1\n");
    // stoi stops at the newline that query appends. The count was asserted just before, so there
    // is exactly one id to read.
    const std::int32_t id = std::stoi(stored);
    // The repeat maps to the alarm it repeats; the muted alarm was never collected.
    EXPECT_EQ(flood.ids, (std::vector<std::int64_t>{id, id, -1}));
    // The incidents writer saw both reports and gets the stored id (0 for the repeat, which stored nothing).
    EXPECT_EQ(incidents.consumed.size(), 2u);
    EXPECT_EQ(incidents.ids, (std::vector<std::int32_t>{id, 0}));
    // The incident rule is assigned to the detection once.
    EXPECT_EQ(query("SELECT alarm_id, rule_id FROM detection_incident_rules"),
              stored.substr(0, stored.size() - 1) + "\t31\n");
    EXPECT_EQ(query("SELECT flags & 0x40000 <> 0 FROM alarms"), "1\n");
}

// A rule's hits are counted separately from its alarms, so an alarm turned away as a repeat has to
// be subtracted again. With 3 hits reported and one repeat dropped, the rule ends at 3 - 1 = 2.
TEST_F(WriterAlarmsTest, ARuleAlarmThatWasNotStoredTakesItsHitBack)
{
    auto hitCounts = std::make_unique<eventwriter::SqlRulesHitCountWriter>(
        log, *catalogue, *connections, dbc::RetryOptions{[](std::int64_t) { return false; }, 1u});
    // Taken before ownership moves to delayed, because the test calls complete on the writer
    // itself. The pointer is valid for as long as delayed holds the writer.
    eventwriter::SqlRulesHitCountWriter* writer = hitCounts.get();
    eventwriter::SqlDelayedWriters delayed;
    delayed.set(eventwriter::SqlDelayedWriters::RulesHitCount, std::move(hitCounts));
    Options options;
    options.delayedWriters = &delayed;
    auto worker = makeWorker("", options);
    auto first = ruleAlarm(7, 1);
    worker->consume(first);
    // The first alarm is flushed on its own so that it is stored and known. It takes no hit back;
    // otherwise the final count would be 1.
    worker->flush();

    events::RuleHitCount hits(kNow);
    hits.ruleId = 7;
    hits.count = 3;
    auto repeat = ruleAlarm(7, 2);
    worker->consume(hits);
    worker->consume(repeat);
    worker->flush();
    // The hit counts are written to the rules table by complete, so the count is read only after
    // it.
    writer->complete();
    EXPECT_EQ(query("SELECT hitCount FROM rules WHERE id = 7"), "2\n");
}

// In this configuration the alarm carries rule id -1 and is matched by the text of its
// description. Rule 20 belongs to family 17, so the expected value also shows that the family is
// stored and not the rule's id.
TEST_F(WriterAlarmsTest, TheRuleOfACloudServerIsFoundByItsNameWithTheLikeWildcardsEscaped)
{
    const std::string guid = "0102030405060708090a0b0c0d0e0f10";
    // Both rules have the same GUID, which cannot tell them apart. Left unescaped, the % in
    // "50%_[x]" would match the "a" in "50a_[x]" and rule 21 would be found too.
    query("INSERT INTO rules (id, family_id, guid, name, xml) VALUES (20, 17, UNHEX('" + guid +
          "'), 'copy 50%_[x] of it', ''), (21, 21, UNHEX('" + guid + "'), 'copy 50a_[x] of it', '')");
    auto worker = makeWorker("Cloud=true\nEdrDataMigrated=true\n");
    auto alarm = ruleAlarm(-1, 1);
    alarm.description = rules::makeRuleDescription(u"50%_[x]", 70);
    EXPECT_TRUE(worker->consume(alarm));
    worker->flush();
    // Only the rule whose name holds the text itself matches: the family of rule 20.
    EXPECT_EQ(query("SELECT family_id FROM alarms"), "17\n");
}

// No flush is called: the change has to be visible as soon as consume returns.
TEST_F(WriterAlarmsTest, IsolationByARuleMarksTheComputerIsolatedAtOnce)
{
    // SetUp does not clear the clients tables. The client is therefore deleted and inserted
    // afresh, and INSERT IGNORE accepts a group row that is already there.
    query("DELETE FROM clients WHERE client_id = 5");
    query("INSERT IGNORE INTO clients_groups (id, parent_id, name, is_group) VALUES (5, 1, 'pc', 0)");
    query("INSERT INTO clients (client_id, isolated) VALUES (5, 0)");
    auto worker = makeWorker();
    events::IsolationByRuleEvent isolate(actionOf(std::nullopt));
    EXPECT_TRUE(worker->consume(isolate));
    EXPECT_EQ(query("SELECT isolated FROM clients WHERE client_id = 5"), "1\n");
}

// Counts the mutes the flood prevention announces.
class CountingMuteNotifier : public rules::IDetectionsMuteNotifier
{
public:
    // The muted object comes first and the alarm that triggered the mute second; the remaining
    // arguments are not recorded.
    void onDetectionsMute(int objectId, int alarmId, std::int64_t, const std::string&,
                          const std::chrono::system_clock::time_point&) override
    {
        notices.emplace_back(objectId, alarmId);
    }
    std::vector<std::pair<int, int>> notices;
};

// The real flood prevention behind the real writer: an upload's alarms of one kind are stored up to the
// mute barrier and the rest of the upload's are dropped; the next upload of the computer finds the kind
// muted, while another kind and the rules' alarms, counted only once an upload is stored, go on.
TEST_F(WriterAlarmsTest, TheFloodPreventionOfAnUploadStoresAKindUpToItsBarrierAndMutesItForTheNext)
{
    const auto floodIni = dir.path() / "flood.ini";
    // MuteBarrierCount=3 is the limit under test. The global barrier of 50 is far above the
    // handful of alarms used here, so it cannot be what mutes them.
    std::ofstream(floodIni) << "[AlarmsFloodPrevention]\nMuteBarrierCount=3\nGlobalMuteBarrierCount=50\n"
                               "ExclusionBarrierEnabled=false\nDelayedCheck=false\n";
    utils::ConfigurationManager floodSettings(log, floodIni, utils::ConfigurationManager::Role::Server);
    utils::SystemTimeSource systemTime;
    auto handler = rules::createFloodPreventionHandler(log, floodSettings, nullptr, systemTime);
    CountingMuteNotifier notifier;
    // SetUp leaves this table alone, and a mute left over from an earlier run would suppress the
    // first upload.
    shipped->query("DELETE FROM alarms_muting");
    // Each upload gets its own flood prevention and writer, as separate uploads of one computer
    // do. What the second knows of the first has to come from the handler or the database, which
    // both live on between the calls.
    const auto upload = [&](const std::vector<events::BaseEvent*>& alarms) {
        rules::AlarmsFloodPreventionWorker flood({.reporting = log,
                                                  .handler = *handler,
                                                  .notifier = notifier,
                                                  .dataAccess = shipped->create(1).area<da::IAlarmFloodData>()},
                                                 rules::AlarmsFloodComputer{kComputer, "pc5", 1, 1}, systemTime);
        Options options;
        options.floodPrevention = &flood;
        auto worker = makeWorker("", options);
        for (events::BaseEvent* alarm : alarms)
            EXPECT_TRUE(worker->consume(*alarm));
        worker->flush();
    };
    // Holds UUID values 10 to 15: the first five are named Eicar and the last Other. The vector is
    // complete before addresses of its elements are taken, since a later push_back could move
    // them.
    std::vector<events::MalwareAlarmEvent> malware;
    for (std::uint8_t n = 10; n < 16; ++n)
    {
        events::MalwareAlarmEvent alarm(nullptr, kNow);
        alarm.alarmUuid = uuidOf(n);
        alarm.malwareName = n < 15 ? u"Eicar" : u"Other";
        malware.push_back(alarm);
    }
    auto rule7 = ruleAlarm(7, 1);
    auto rule8 = ruleAlarm(8, 2);
    upload({&malware[0], &rule7, &malware[1], &malware[2], &rule8, &malware[3]});
    // The third Eicar reaches the barrier and is stored; the fourth is dropped. Rule alarms are stored first.
    EXPECT_EQ(query("SELECT HEX(LEFT(uuid, 1)), alarm_type, threat_name, rule_id FROM alarms ORDER BY id"),
              "01\t1\t\t7\n02\t1\t\t8\n0A\t2\tEicar\t0\n0B\t2\tEicar\t0\n0C\t2\tEicar\t0\n");
    EXPECT_EQ(query("SELECT alarm_type, kind_text, group_id FROM alarms_muting"), "2\tEicar\t5\n");
    ASSERT_EQ(notifier.notices.size(), 1u);
    EXPECT_EQ(notifier.notices[0].first, kComputer);
    // The notice names the alarm that reached the barrier, the third Eicar with UUID 0C, and not
    // the dropped fourth one.
    EXPECT_EQ(std::to_string(notifier.notices[0].second) + "\n",
              query("SELECT id FROM alarms WHERE uuid = UNHEX('0C000000000000000000000000000042')"));

    // The next upload: Eicar stays muted, another kind is stored, so is another rule's alarm.
    shipped->query("INSERT INTO rules (id, family_id, name, xml) VALUES (9, 9, 'another start', '')");
    auto rule9 = ruleAlarm(9, 3);
    upload({&malware[4], &malware[5], &rule9});
    // Selects the two newest rows by id, which are those of the second upload: rule 9's alarm (03)
    // and Other (0F). Eicar 0E is absent, and the next check confirms that the kind still has its
    // three rows.
    EXPECT_EQ(query("SELECT HEX(LEFT(uuid, 1)) FROM alarms WHERE id > (SELECT MAX(id) - 2 FROM alarms) ORDER BY id"),
              "03\n0F\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM alarms WHERE threat_name = 'Eicar'"), "3\n");
}

TEST_F(WriterAlarmsTest, TheRuleOfAnAlarmIsReadAsItIsNowWhileItsLookUpStaysPreparedOnTheConnection)
{
    // The look-up is kept prepared on the thread's connection, as the server's connections keep them.
    connections->getConnection(1)->applyCacheSettings(true, std::chrono::minutes(5));
    auto worker = makeWorker();
    // Multiple alarms per process are allowed for both alarms here. Otherwise the second could be
    // turned away as a repeat of the first without its rule being looked up again.
    auto first = ruleAlarm(8, 1, true);
    worker->consume(first);
    worker->flush();
    EXPECT_EQ(query("SELECT rule_id, family_id FROM alarms"), "8\t8\n");
    EXPECT_FALSE(log.contains("nonexistent rule"));

    // The same look-up on the same connection answers from the rows as they are now: a deleted rule is gone.
    query("DELETE FROM rules WHERE id = 8");
    auto later = ruleAlarm(8, 2, true);
    worker->consume(later);
    worker->flush();
    EXPECT_TRUE(log.contains("Alarm was triggered by nonexistent rule (id 8)"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM alarms"), "1\n");
}
