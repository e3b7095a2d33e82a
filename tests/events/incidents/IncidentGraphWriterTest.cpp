// The edges of an incident's graph as the writer derives them from the incident's detections, in a real
// database: only objects linked to the incident take part, endpoints are ordered by type and id, and a
// failure leaves the objects linked before it without edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/errors/LogCaught.h"
#include "common/utils/ITimeSource.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IAlarmObjectsData.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/IProcessesData.h"
#include "db/access/IncidentGraphRows.h"
#include "db/statements/SqlStatementId.h"
#include "events/incidents/IncidentGraphWriter.h"
#include "tests/db/access/DataAccessFixture.h"
#include "tests/support/RecordingReporter.h"

namespace
{

constexpr std::int32_t kGraphIncident = 3;

da::IncidentRelatedObjectInfo graphObject(ah::DatabaseObjectType type, std::int64_t id)
{
    return da::IncidentRelatedObjectInfo{id, type, std::nullopt};
}

class IncidentGraphWriterTest : public datest::DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM incidents_objects; DELETE FROM incident_edges; DELETE FROM modules;"
              "DELETE FROM processes; INSERT INTO modules (moduleId) VALUES (300), (301)");
    }

    // An alarm (not a rule's) on computer 7 whose process is processId (module 301) and whose module is 300.
    static void addAlarm(int id, std::int64_t processId)
    {
        query(fmt::format("INSERT INTO processes (processId, systemPid, moduleId, clientId, start, ownerId, cmdLineId, "
                          "p_last_used) VALUES ({0}, {0}, 301, 7, UTC_TIMESTAMP(), 0, 0, UTC_DATE())",
                          processId));
        query(fmt::format("INSERT INTO alarms (id, created, alarm_time, alarm_type, severity, client_id, module_id, "
                          "process_id) VALUES ({}, UTC_TIMESTAMP(), UTC_TIMESTAMP(), 2, 50, 7, 300, {})",
                          id, processId));
    }

    static std::string edges()
    {
        std::string text =
            query("SELECT GROUP_CONCAT(CONCAT(sourceType, ':', sourceId, '-', targetType, ':', targetId, "
                  "'@', alarmId) ORDER BY alarmId, sourceType, sourceId, targetType, targetId) FROM "
                  "incident_edges");
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
};

TEST_F(IncidentGraphWriterTest, OnlyLinkedObjectsOfADetectionAreJoinedByEdges)
{
    addAlarm(1, 40);
    auto data = make();
    const auto [graphData, objectsData, targetsData, processesData] =
        data.areas<da::IIncidentGraphData, da::IAlarmObjectsData, da::IAlarmDashboardsData, da::IProcessesData>();
    events::IncidentGraphWriter writer({*graphData, *objectsData, *targetsData, *processesData}, nullptr,
                                       utils::defaultTimeSource());
    // Objects that no detection relates: nodes and no edge.
    ASSERT_TRUE(writer.addObjectsToIncident(
        kGraphIncident,
        {graphObject(ah::DatabaseObjectType::Computer, 7), graphObject(ah::DatabaseObjectType::Process, 40)}, true));
    EXPECT_EQ(edges(), "NULL");
    // The detection relates the computer, its process (40) and the modules 300 and 301; only the linked
    // ones form edges, a computer (3) before a process (4).
    ASSERT_TRUE(writer.addObjectsToIncident(kGraphIncident, {graphObject(ah::DatabaseObjectType::Alarm, 1)}, false));
    EXPECT_EQ(edges(), "3:7-4:40@1");
    // Linking the module adds the edges it takes part in, and no edge twice.
    ASSERT_TRUE(
        writer.addObjectsToIncident(kGraphIncident, {graphObject(ah::DatabaseObjectType::Executable, 300)}, false));
    EXPECT_EQ(edges(), "0:300-3:7@1,0:300-4:40@1,3:7-4:40@1");
    EXPECT_EQ(std::stoi(query("SELECT COUNT(DISTINCT edgeUuid) FROM incident_edges")), 3);
}

TEST_F(IncidentGraphWriterTest, TwoDetectionsOfTheSameObjectsShareThePublicEdge)
{
    addAlarm(1, 40);
    query("INSERT INTO alarms (id, created, alarm_time, alarm_type, severity, client_id, module_id, process_id) "
          "VALUES (2, UTC_TIMESTAMP(), UTC_TIMESTAMP(), 2, 50, 7, 300, 40)");
    auto data = make();
    const auto [graphData, objectsData, targetsData, processesData] =
        data.areas<da::IIncidentGraphData, da::IAlarmObjectsData, da::IAlarmDashboardsData, da::IProcessesData>();
    events::IncidentGraphWriter writer({*graphData, *objectsData, *targetsData, *processesData}, nullptr,
                                       utils::defaultTimeSource());
    ASSERT_TRUE(writer.addObjectsToIncident(kGraphIncident,
                                            {graphObject(ah::DatabaseObjectType::Computer, 7),
                                             graphObject(ah::DatabaseObjectType::Process, 40),
                                             graphObject(ah::DatabaseObjectType::Alarm, 1)},
                                            false));
    ASSERT_TRUE(writer.addObjectsToIncident(kGraphIncident, {graphObject(ah::DatabaseObjectType::Alarm, 2)}, false));
    EXPECT_EQ(edges(), "3:7-4:40@1,3:7-4:40@2");
    EXPECT_EQ(std::stoi(query("SELECT COUNT(DISTINCT edgeUuid) FROM incident_edges")), 1);
}

TEST_F(IncidentGraphWriterTest, AddingDetectionsStopsAtOneThatCannotBeRead)
{
    addAlarm(1, 40);
    auto data = make();
    const auto [graphData, objectsData, targetsData, processesData] =
        data.areas<da::IIncidentGraphData, da::IAlarmObjectsData, da::IAlarmDashboardsData, da::IProcessesData>();
    events::IncidentGraphWriter writer({*graphData, *objectsData, *targetsData, *processesData}, nullptr,
                                       utils::defaultTimeSource());
    // Detection 9 has no row: the objects of detection 1 stay linked, and no edge is stored.
    EXPECT_FALSE(writer.addDetectionsToIncident(kGraphIncident, {1, 9}));
    EXPECT_GT(std::stoi(query("SELECT COUNT(*) FROM incidents_objects WHERE objectType = 1 AND objectId = 1")), 0);
    EXPECT_EQ(std::stoi(query("SELECT COUNT(*) FROM incidents_objects WHERE objectType = 1 AND objectId = 9")), 0);
    EXPECT_EQ(edges(), "NULL");
    // Both readable: each detection itself with its objects, then the edges among them.
    query("DELETE FROM incidents_objects");
    EXPECT_TRUE(writer.addDetectionsToIncident(kGraphIncident, {1}));
    EXPECT_EQ(std::stoi(query("SELECT COUNT(*) FROM incidents_objects WHERE isOrigin <> 0")), 0);
    EXPECT_NE(edges(), "NULL");
}

TEST_F(IncidentGraphWriterTest, AnEdgeLoadTheDatabaseRefusesFailsTheAdditionAndIsLogged)
{
    addAlarm(1, 40);
    catalogue.replace(dbc::sqlStatement<"INSERT_INCIDENT_EDGES">(), "INSERT INTO no_such_table (a) VALUES {}");
    auto data = make(1);
    const auto sink = std::make_shared<vqtest::RecordingReporter>();
    utils::setProcessReporting(sink);
    const auto [graphData, objectsData, targetsData, processesData] =
        data.areas<da::IIncidentGraphData, da::IAlarmObjectsData, da::IAlarmDashboardsData, da::IProcessesData>();
    events::IncidentGraphWriter writer({*graphData, *objectsData, *targetsData, *processesData}, nullptr,
                                       utils::defaultTimeSource());
    const bool added = writer.addDetectionsToIncident(kGraphIncident, {1});
    utils::resetProcessReporting(sink.get());
    EXPECT_FALSE(added);
    EXPECT_EQ(edges(), "NULL");
    EXPECT_TRUE(sink->contains("Incident graph: "));
}

}  // namespace
