// The incidents of rule actions, written into a real database: which incident a report's alarms go to,
// the severity the incident takes, and the objects and graph edges that come with each alarm.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include "cloud/incidents/ICloudIncidentReports.h"
#include "common/utils/ITimeSource.h"
#include "db/SQLException.h"
#include "db/access/AlarmInfoForIncidentWriter.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IncidentGraphRows.h"
#include "db/access/IncidentRelatedObject.h"
#include "events/model/AttachAlarmsToIncidentEvent.h"
#include "events/model/ReportIncidentEvent.h"
#include "eventwriter/SqlIncidentsWriter.h"
#include "rules/matchers/SqlMatchesStore.h"
#include "support/FakeDataAccessFactory.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTreeNode.h"
#include "support/ScopedTimeZone.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

constexpr int kComputer = 7;
constexpr int kCompanyGroup = 70;
constexpr int kRule = 5;
// 2026-03-01 10:00:00 UTC
constexpr std::int64_t kAlarmSeconds = 1772359200;

boost::uuids::uuid alarmUuid(std::uint8_t last)
{
    boost::uuids::uuid uuid{};
    uuid.data[0] = 0xAA;
    uuid.data[15] = last;
    return uuid;
}

utils::TimePoint at(std::int64_t seconds)
{
    return utils::TimePoint(utils::Ticks(seconds * utils::kTicksPerSecond));
}

class SqlIncidentsWriterTest : public datest::DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM incidents; DELETE FROM incidents_objects; DELETE FROM incident_edges;"
              "DELETE FROM rules; DELETE FROM modules; DELETE FROM vqr_rule_eval_states");
        query(fmt::format("INSERT INTO rules (id, name, message, xml) VALUES ({}, 'Suspicious tool', "
                          "'The tool steals passwords', '')",
                          kRule));
        query("INSERT INTO modules (moduleId) VALUES (300)");
        company->company = company;
        node->company = company;
        groups.nodes[kCompanyGroup] = company;
    }

    // A stored alarm that is not a rule's: its objects are its computer and its module (300).
    static void addAlarm(int id, int score, int computer = kComputer)
    {
        query(fmt::format("INSERT INTO alarms (id, created, alarm_time, uuid, alarm_type, severity, client_id, "
                          "module_id) VALUES ({0}, UTC_TIMESTAMP(), '2026-03-01 10:00:00' + INTERVAL {0} SECOND, "
                          "UNHEX('AA00000000000000000000000000{0:04X}'), 2, {1}, {2}, 300)",
                          id, score, computer));
    }

    static int count(const std::string& sql) { return std::stoi(query("SELECT COUNT(*) " + sql)); }
    // The first column of the first row, without the line break the client ends it with.
    static std::string value(const std::string& sql)
    {
        std::string text = query(sql);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // The areas and the connection of the factory's objects, as the server hands them to its writers.
    eventwriter::IncidentsWriterData writerData()
    {
        return {
            da::supplyDataAreas<da::IIncidentGraphData, da::IAlarmObjectsData, da::IAlarmDashboardsData,
                                da::IProcessesData, da::IIncidentsData, da::IStoredRulesData, da::IIncidentContextData,
                                da::IModuleInformationData, da::IAlarmDetailsData, da::IComputersData>(factory),
            da::supplyConnection(factory)};
    }

    std::unique_ptr<eventwriter::SqlIncidentsWriter> writer(std::int32_t limit = 1000)
    {
        auto made = std::make_unique<eventwriter::SqlIncidentsWriter>(
            eventwriter::IncidentsWriterServices{.reporting = log,
                                                 .data = writerData(),
                                                 .time = utils::defaultTimeSource(),
                                                 .groups = &groups,
                                                 .node = node,
                                                 .statements = &catalogue},
            limit);
        // The batch stored alarm n under the UUID ending in n.
        made->setAlarmIdLookup([](const boost::uuids::uuid& uuid) -> std::int32_t {
            return uuid.data[0] == 0xAA && uuid.data[15] != 0 ? uuid.data[15] : -1;
        });
        return made;
    }

    static events::ReportIncidentEvent report(std::vector<events::AlarmReference> alarms,
                                              std::optional<events::IncidentGrouping> grouping = std::nullopt)
    {
        events::TriggeredRule rule;
        rule.ruleId = kRule;
        events::ReportIncidentEvent event(at(kAlarmSeconds + 60), rule);
        event.ruleName = u"Password theft";
        event.alarms = std::move(alarms);
        event.grouping = grouping;
        return event;
    }

    static void flushReports(eventwriter::SqlIncidentsWriter& target, std::vector<events::ReportIncidentEvent> reports)
    {
        for (auto& event : reports)
            EXPECT_TRUE(target.consume(event));
        target.flush();
    }

    vqtest::FakeDataAccessFactory factory{&connections, catalogue, log};
    std::shared_ptr<vqtest::FakeTreeNode> company =
        std::make_shared<vqtest::FakeTreeNode>(kCompanyGroup, da::NodeInfo(u"company", {}));
    std::shared_ptr<vqtest::FakeTreeNode> node =
        std::make_shared<vqtest::FakeTreeNode>(kComputer, da::NodeInfo(u"pc", {}));
    vqtest::FakeGroupsManager groups;
};

TEST_F(SqlIncidentsWriterTest, AReportOpensAnIncidentWithItsAlarmsObjectsAndEdges)
{
    addAlarm(1, 75);
    addAlarm(2, 20);
    auto target = writer();
    // The unknown UUID and the alarm id that has no row are left out.
    flushReports(*target, {report({alarmUuid(1), alarmUuid(0), std::int32_t{2}, std::int32_t{99}})});

    EXPECT_EQ(value("SELECT CONCAT_WS('|', name, description, severity, group_id, created_by_rule, status) "
                    "FROM incidents"),
              "Password theft|The tool steals passwords|2|70|1|0");
    const std::string incident = value("SELECT id FROM incidents");
    // The first alarm of a new incident is its origin, with its objects; the second alarm is not.
    EXPECT_EQ(value("SELECT GROUP_CONCAT(CONCAT(objectType, ':', objectId, ':', isOrigin) ORDER BY objectType, "
                    "objectId) FROM incidents_objects WHERE incidentId = " +
                    incident),
              "0:300:1,1:1:1,1:2:0,3:7:1");
    // The objects are linked at the alarm's own time.
    EXPECT_EQ(value("SELECT DATE_FORMAT(timestamp, '%Y-%m-%d %H:%i:%s') FROM incidents_objects WHERE objectType = 1 "
                    "AND objectId = 1"),
              "2026-03-01 10:00:01");
    // Each alarm relates the module and the computer: one edge per alarm, module (type 0) first, both
    // under the one public edge the first alarm made.
    EXPECT_EQ(value("SELECT GROUP_CONCAT(CONCAT(sourceType, ':', sourceId, '-', targetType, ':', targetId, '@', "
                    "alarmId) ORDER BY alarmId) FROM incident_edges WHERE incidentId = " +
                    incident),
              "0:300-3:7@1,0:300-3:7@2");
    EXPECT_EQ(count("FROM (SELECT DISTINCT edgeUuid FROM incident_edges WHERE edgeUuid IS NOT NULL) u"), 1);
    // A second flush starts empty.
    target->flush();
    EXPECT_EQ(count("FROM incidents"), 1);
}

TEST_F(SqlIncidentsWriterTest, AnIncidentThatCannotBeStoredFailsTheFlushSoThatItsHitsAreKept)
{
    addAlarm(1, 75);
    catalogue.replace(dbc::sqlStatement<"INSERT_NEW_INCIDENT_FROM_RULE_ACTION">(),
                      "INSERT INTO no_such_table (a) VALUES (?)");
    auto target = writer();
    events::ReportIncidentEvent event = report({alarmUuid(1)});
    EXPECT_TRUE(target->consume(event));
    // The matcher that reported it clears its hits only after a flush that returns.
    EXPECT_ANY_THROW(target->flush());
    EXPECT_EQ(count("FROM incidents"), 0);
    EXPECT_TRUE(log.contains("Failed to write the incidents of rule actions"));
    // What failed is not carried into the next batch.
    catalogue.overrides.erase(dbc::sqlStatement<"INSERT_NEW_INCIDENT_FROM_RULE_ACTION">());
    EXPECT_NO_THROW(target->flush());
    EXPECT_EQ(count("FROM incidents"), 0);
}

TEST_F(SqlIncidentsWriterTest, AReportWithoutStoredAlarmsTouchesNoIncident)
{
    auto target = writer();
    flushReports(*target, {report({alarmUuid(0), std::int32_t{-1}, std::int32_t{42}},
                                  events::IncidentGrouping{{}, events::IncidentGrouping::ByComputer})});
    EXPECT_EQ(count("FROM incidents"), 0);
    EXPECT_EQ(count("FROM incidents_objects"), 0);
}

TEST_F(SqlIncidentsWriterTest, AlarmsJoinTheComputersIncidentWhileItStaysWithinTheLimit)
{
    struct Case
    {
        const char* name;
        std::int32_t limit;
        int laterAlarms;
        int incidents;
    };
    const Case cases[] = {
        {"within the limit", 3, 2, 1},
        {"one alarm over the limit", 2, 2, 2},
        {"no limit", 0, 5, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        query("DELETE FROM alarms; DELETE FROM incidents; DELETE FROM incidents_objects; DELETE FROM incident_edges");
        const events::IncidentGrouping byComputer{{}, events::IncidentGrouping::ByComputer};
        addAlarm(1, 50);
        auto target = writer(c.limit);
        flushReports(*target, {report({alarmUuid(1)}, byComputer)});
        std::vector<events::AlarmReference> later;
        for (int id = 2; id < 2 + c.laterAlarms; ++id)
        {
            addAlarm(id, 50);
            later.emplace_back(alarmUuid(static_cast<std::uint8_t>(id)));
        }
        flushReports(*target, {report(later, byComputer)});
        EXPECT_EQ(count("FROM incidents"), c.incidents);
        EXPECT_EQ(count("FROM incidents_objects WHERE objectType = 1"), 1 + c.laterAlarms);
        // A new incident starts with an origin; alarms joining an existing one are never origins.
        EXPECT_EQ(count("FROM incidents_objects WHERE objectType = 1 AND isOrigin <> 0"), c.incidents);
    }
}

TEST_F(SqlIncidentsWriterTest, JoiningRaisesTheSeverityAndNeverLowersIt)
{
    const events::IncidentGrouping byComputer{{}, events::IncidentGrouping::ByComputer};
    addAlarm(1, 10);
    auto target = writer();
    flushReports(*target, {report({alarmUuid(1)}, byComputer)});
    EXPECT_EQ(value("SELECT severity FROM incidents"), "0");
    // 0 and scores above 100 count as LOW; 70 makes the incident HIGH; a later MEDIUM leaves it HIGH.
    struct Step
    {
        int score;
        const char* severity;
    };
    const Step steps[] = {{0, "0"}, {101, "0"}, {45, "1"}, {70, "2"}, {55, "2"}};
    int id = 2;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.score);
        addAlarm(id, step.score);
        flushReports(*target, {report({alarmUuid(static_cast<std::uint8_t>(id))}, byComputer)});
        ++id;
        EXPECT_EQ(value("SELECT severity FROM incidents"), step.severity);
    }
    EXPECT_EQ(count("FROM incidents"), 1);
}

TEST_F(SqlIncidentsWriterTest, AReportWithoutGroupingAlwaysOpensAnIncident)
{
    addAlarm(1, 50);
    addAlarm(2, 50);
    auto target = writer();
    flushReports(*target, {report({alarmUuid(1)}), report({alarmUuid(2)})});
    EXPECT_EQ(count("FROM incidents"), 2);
}

TEST_F(SqlIncidentsWriterTest, AttachmentsExtendTheNamedIncidentOnly)
{
    addAlarm(1, 50);
    auto target = writer();
    flushReports(*target, {report({alarmUuid(1)})});
    const int incident = std::stoi(query("SELECT id FROM incidents"));
    addAlarm(2, 90);
    addAlarm(3, 50);
    addAlarm(4, 50);
    for (const auto& [incidentId, alarmId] :
         std::vector<std::pair<int, int>>{{incident, 2}, {incident, 3}, {incident + 100, 4}})
    {
        events::AttachAlarmsToIncidentEvent attach(at(kAlarmSeconds));
        attach.incidentId = incidentId;
        attach.alarmId = alarmId;
        EXPECT_TRUE(target->consume(attach));
    }
    target->flush();
    EXPECT_EQ(value("SELECT GROUP_CONCAT(objectId ORDER BY objectId) FROM incidents_objects WHERE objectType = 1"),
              "1,2,3");
    EXPECT_EQ(value("SELECT severity FROM incidents"), "2");
    EXPECT_EQ(count("FROM incidents"), 1);
    EXPECT_EQ(count("FROM incident_edges"), 3);
}

TEST_F(SqlIncidentsWriterTest, AlarmTimesReadBackAsUtcWhateverTheLocalZone)
{
    // The stored times are UTC: a local-time conversion would shift them by the zone's offset.
    vqtest::ScopedTimeZone zone("America/New_York");
    addAlarm(1, 50);
    auto access = make();
    const std::optional<da::AlarmInfoForIncidentWriter> info =
        access.area<da::IIncidentGraphData>()->getAlarmInfoForIncident(1);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->time, at(kAlarmSeconds + 1));
    EXPECT_EQ(info->severityScore, 50);
    EXPECT_EQ(info->uuid.data[15], 1);
}

TEST_F(SqlIncidentsWriterTest, AFailedEdgeLoadIsReportedAndStoresNothing)
{
    auto access = make();
    const std::vector<da::IncidentEdgeRow> edges = {
        {ah::DatabaseObjectType::Executable, 300, ah::DatabaseObjectType::Computer, 7, alarmUuid(1), 1},
        {ah::DatabaseObjectType::Executable, 300, ah::DatabaseObjectType::Process, 9, std::nullopt, 1}};
    access.area<da::IIncidentGraphData>()->bulkInsertIncidentEdges(4, edges);
    EXPECT_EQ(count("FROM incident_edges WHERE incidentId = 4"), 2);
    // The same edges again are kept once.
    access.area<da::IIncidentGraphData>()->bulkInsertIncidentEdges(4, edges);
    EXPECT_EQ(count("FROM incident_edges WHERE incidentId = 4"), 2);

    catalogue.replace(dbc::sqlStatement<"INSERT_INCIDENT_EDGES">(), "INSERT INTO no_such_table (a) VALUES {}");
    EXPECT_THROW(make().area<da::IIncidentGraphData>()->bulkInsertIncidentEdges(5, edges), dbc::SQLException);
    EXPECT_EQ(count("FROM incident_edges WHERE incidentId = 5"), 0);
}

TEST_F(SqlIncidentsWriterTest, ANewIncidentTakesTheRulesRecommendedActions)
{
    query(fmt::format("UPDATE rules SET xml = '<rule><description><name>Suspicious tool</name><recommendedActions>"
                      "  Isolate the computer and reset its passwords. </recommendedActions></description></rule>' "
                      "WHERE id = {}",
                      kRule));
    addAlarm(1, 50);
    flushReports(*writer(), {report({alarmUuid(1)})});
    EXPECT_EQ(value("SELECT recommended_actions FROM incidents"), "Isolate the computer and reset its passwords.");

    // A rule whose document cannot be read recommends nothing, and the incident is still made.
    query(fmt::format("UPDATE rules SET xml = '<rule><description>' WHERE id = {}", kRule));
    addAlarm(2, 50);
    flushReports(*writer(), {report({alarmUuid(2)})});
    EXPECT_EQ(count("FROM incidents"), 2);
    EXPECT_EQ(count("FROM incidents WHERE COALESCE(recommended_actions, '') = ''"), 1);
}

// The threshold rule's window is kept with the incident it opened, where the threshold matcher looks for
// the incident its later alarms join; an incident the report only joins keeps no state of the report.
TEST_F(SqlIncidentsWriterTest, AThresholdRulesIncidentKeepsTheRulesEvaluationState)
{
    events::AggregatedMatch match;
    match.ruleId = kRule;
    match.aggregateHash.fill(0x5C);
    match.firstMatchTime = at(kAlarmSeconds);
    match.lastMatchTime = at(kAlarmSeconds + 30);
    match.computerId = kComputer;
    match.interval = utils::Ticks(120 * utils::kTicksPerSecond);
    addAlarm(1, 50);
    addAlarm(2, 50);
    const events::IncidentGrouping byComputer{{}, events::IncidentGrouping::ByComputer};
    events::ReportIncidentEvent opening = report({alarmUuid(1)}, byComputer);
    opening.aggregation = match;
    events::ReportIncidentEvent joining = report({alarmUuid(2)}, byComputer);
    joining.aggregation = match;
    auto target = writer();
    flushReports(*target, {opening});
    flushReports(*target, {joining});
    ASSERT_EQ(count("FROM incidents"), 1);
    const int incident = std::stoi(value("SELECT id FROM incidents"));

    vqr::SqlMatchesStore store(factory.create().core().getConnection(), catalogue);
    vqr::threshold::EvaluationStates states;
    ASSERT_TRUE(store.getThresholdEvalStates(kRule, match.aggregateHash, kComputer, states));
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states.begin()->incidentId, incident);
    EXPECT_EQ(states.begin()->interval, 120 * utils::kTicksPerSecond);
    EXPECT_EQ(states.begin()->range.start, match.firstMatchTime.time_since_epoch().count());
    EXPECT_EQ(states.begin()->range.end, match.lastMatchTime.time_since_epoch().count());

    // A report of no threshold rule keeps no state.
    addAlarm(3, 50);
    flushReports(*target, {report({alarmUuid(3)})});
    EXPECT_EQ(count("FROM vqr_rule_eval_states"), 1);
}

// Records each report with the number of objects its local incident holds when the report arrives.
class RecordingCloudReports : public kelvo_incidents::ICloudIncidentReports
{
public:
    void report(const kelvo_incidents::IncidentReportAreas& data,
                const kelvo_incidents::RuleIncidentReport& report) override
    {
        const std::vector<da::IncidentRelatedObject> objects =
            data.incidents.getIncidentObjects(report.incidentId, std::nullopt, std::nullopt);
        reports.push_back(report);
        objectCounts.push_back(objects.size());
    }

    std::vector<kelvo_incidents::RuleIncidentReport> reports;
    std::vector<std::size_t> objectCounts;
};

// With the cloud incident service, each report reaches it once its alarms and their objects are in the local
// incident, named after the rule, with the computer's tenant and the local incident's severity.
TEST_F(SqlIncidentsWriterTest, EachReportReachesTheCloudIncidentsOnceItsLocalIncidentHoldsItsObjects)
{
    boost::uuids::uuid tenant{};
    tenant.data[0] = 0x7e;
    auto computer = std::make_shared<vqtest::FakeTreeNode>(kComputer, da::NodeInfo(u"pc", {}));
    computer->tenant = da::NodeUuid(tenant);
    computer->company = company;
    auto cloud = std::make_shared<RecordingCloudReports>();
    eventwriter::SqlIncidentsWriter target({.reporting = log,
                                            .data = writerData(),
                                            .time = utils::defaultTimeSource(),
                                            .groups = &groups,
                                            .node = computer,
                                            .statements = &catalogue,
                                            .cloudReports = cloud},
                                           1000);
    target.setAlarmIdLookup([](const boost::uuids::uuid& uuid) -> std::int32_t {
        return uuid.data[0] == 0xAA && uuid.data[15] != 0 ? uuid.data[15] : -1;
    });
    const events::IncidentGrouping byComputer{{}, events::IncidentGrouping::ByComputer};
    addAlarm(1, 50);
    flushReports(target, {report({alarmUuid(1)}, byComputer)});
    addAlarm(2, 90);
    flushReports(target, {report({alarmUuid(2)}, byComputer)});
    // A report whose alarms are not stored makes no incident and reaches nobody.
    flushReports(target, {report({alarmUuid(9)}, byComputer)});

    ASSERT_EQ(cloud->reports.size(), 2u);
    const std::string incident = value("SELECT id FROM incidents");
    for (const auto& sent : cloud->reports)
    {
        EXPECT_EQ(std::to_string(sent.incidentId), incident);
        EXPECT_EQ(sent.name, "Password theft");
        EXPECT_EQ(sent.description, "The tool steals passwords");
        EXPECT_EQ(sent.tenant, tenant);
        ASSERT_TRUE(sent.timeTriggered);
        EXPECT_EQ(*sent.timeTriggered, (kAlarmSeconds + 60) * utils::kTicksPerSecond);
    }
    EXPECT_EQ(cloud->reports[0].severity, 1);
    EXPECT_EQ(cloud->reports[1].severity, 2);
    // Module, first alarm, computer; then the second alarm joins them.
    EXPECT_EQ(cloud->objectCounts, (std::vector<std::size_t>{3, 4}));
}

}  // namespace
