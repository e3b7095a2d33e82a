// The one-time rebuild of the incident graph edges at start: run only when the database asks for it, and
// the request removed once the edges are stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/application/IncidentEdgesUpdate.h"
#include "db/access/DataAreas.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IAlarmObjectsData.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/IProcessesData.h"
#include "db/access/IncidentGraphRows.h"
#include "db/statements/SqlStatementId.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

// The same number serves as the client_id of the alarm row and as the id of the linked Computer
// object, so both name one computer.
constexpr int kComputer = 7;
// 2026-03-01 10:00:00 UTC
constexpr std::int64_t kAlarmSeconds = 1772359200;

// Scales whole seconds since the epoch to ticks, the unit a TimePoint is built from here.
utils::TimePoint at(std::int64_t seconds)
{
    return utils::TimePoint(utils::Ticks(seconds * utils::kTicksPerSecond));
}

// Runs the update against the test database and judges it by the rows it leaves in incident_edges
// and config. Tests put the request into config as updateIncidentEdges, call
// updateEdgesWhenRequested, then count.
class IncidentEdgesUpdateTest : public datest::DataAccessTest
{
protected:
    // Empties the tables after the base set-up, because the tests count incident_edges without a
    // filter and a leftover row would change the result. Module 300 is inserted because both the
    // alarm and the Executable object use that id.
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM incidents; DELETE FROM incidents_objects; DELETE FROM incident_edges;"
              "DELETE FROM modules; INSERT INTO modules (moduleId) VALUES (300)");
    }

    // Takes the id from the caller instead of letting the database choose it, since the incident's
    // object list names alarm 1 directly. Its computer and module match the other two linked
    // objects.
    static void addAlarm(int id)
    {
        query(fmt::format("INSERT INTO alarms (id, created, alarm_time, alarm_type, severity, client_id, module_id) "
                          "VALUES ({}, UTC_TIMESTAMP(), UTC_TIMESTAMP(), 2, 50, {}, 300)",
                          id, kComputer));
    }

    // Expects the statement from FROM onwards, and turns the text of the single returned value
    // into a number.
    static int count(const std::string& sql) { return std::stoi(query("SELECT COUNT(*) " + sql)); }

    // An incident whose alarm 1, computer and module 300 were linked without their edges.
    // The update as the start runs it, on the areas of one use.
    void updateEdgesWhenRequested(const da::DataAreas& access)
    {
        // The names are bound in the order of the template arguments, so the two lists must be
        // changed together. The settings area holds the request; the other four go to the update
        // as one group.
        const auto [settings, graph, objects, targets, processes] =
            access.areas<da::IConfigurationData, da::IIncidentGraphData, da::IAlarmObjectsData,
                         da::IAlarmDashboardsData, da::IProcessesData>();
        application::updateIncidentEdgesWhenRequested(log, *settings, {*graph, *objects, *targets, *processes},
                                                      nullptr);
    }

    // Creates the incident, then links its three objects one by one. Returns the incident's id, or
    // 0 as soon as the creation or a link fails, so a caller must check for 0 before relying on
    // the data.
    static std::int32_t addIncidentWithoutEdges(const da::DataAreas& access)
    {
        const std::optional<std::int32_t> created =
            access.area<da::IIncidentGraphData>()->insertNewIncidentFromRuleAction(u"old", "", "", 0, at(kAlarmSeconds),
                                                                                   nullptr, 0);
        if (!created)
            return 0;
        for (const auto& [type, id] :
             std::vector<std::pair<ah::DatabaseObjectType, std::int64_t>>{{ah::DatabaseObjectType::Alarm, 1},
                                                                          {ah::DatabaseObjectType::Computer, kComputer},
                                                                          {ah::DatabaseObjectType::Executable, 300}})
            if (!access.area<da::IIncidentGraphData>()->insertIncidentObjectWithNewUuid(
                    *created, id, type, at(kAlarmSeconds), false, nullptr))
                return 0;
        return *created;
    }
};

// With nothing to rebuild the work counts as done, so the request must still go; otherwise it
// would be found again at each start.
TEST_F(IncidentEdgesUpdateTest, WithoutIncidentsTheRequestIsRemoved)
{
    auto access = make();
    access.area<da::IConfigurationData>()->setConfigValue("updateIncidentEdges", "1");
    updateEdgesWhenRequested(access);
    EXPECT_EQ(count("FROM config WHERE name = 'updateIncidentEdges'"), 0);
}

// Calls the update twice on the same incident, first without the request and then with it, so that
// the request is the only difference between no edge and one edge.
TEST_F(IncidentEdgesUpdateTest, TheStartRebuildsEdgesOnceWhenTheDatabaseAsks)
{
    addAlarm(1);
    auto access = make();
    // An incident whose objects were linked without their edges.
    const std::optional<std::int32_t> created = access.area<da::IIncidentGraphData>()->insertNewIncidentFromRuleAction(
        u"old", "", "", 0, at(kAlarmSeconds), nullptr, 0);
    ASSERT_TRUE(created);
    const std::int32_t incident = *created;
    for (const auto& [type, id] :
         std::vector<std::pair<ah::DatabaseObjectType, std::int64_t>>{{ah::DatabaseObjectType::Alarm, 1},
                                                                      {ah::DatabaseObjectType::Computer, kComputer},
                                                                      {ah::DatabaseObjectType::Executable, 300}})
        ASSERT_TRUE(access.area<da::IIncidentGraphData>()->insertIncidentObjectWithNewUuid(
            incident, id, type, at(kAlarmSeconds), false, nullptr));
    // Shows that linking objects writes no edges by itself, so an edge found later can only come
    // from the update.
    EXPECT_EQ(count("FROM incident_edges"), 0);

    updateEdgesWhenRequested(access);
    EXPECT_EQ(count("FROM incident_edges"), 0) << "no request, no rebuild";

    access.area<da::IConfigurationData>()->setConfigValue("updateIncidentEdges", "1");
    updateEdgesWhenRequested(access);
    // The three linked objects, alarm 1, computer 7 and module 300, give a single edge row.
    EXPECT_EQ(count("FROM incident_edges"), 1);
    EXPECT_EQ(count("FROM config WHERE name = 'updateIncidentEdges'"), 0);
}

// The request may be removed only after a successful rebuild. A failed read must leave it in
// config, so that a later run can finish the work.
TEST_F(IncidentEdgesUpdateTest, AnIncidentWhoseObjectsCannotBeReadKeepsTheRequestForTheNextStart)
{
    addAlarm(1);
    auto access = make(1);
    ASSERT_NE(addIncidentWithoutEdges(access), 0);
    access.area<da::IConfigurationData>()->setConfigValue("updateIncidentEdges", "1");
    // The text is saved before it is replaced, because the second half of the test has to put it
    // back.
    const std::string objects = catalogue.getStatement(dbc::sqlStatement<"GET_INCIDENT_OBJECTS">()).text;

    // The replacement keeps one placeholder, but names a table that does not exist, so reading the
    // incident's objects fails while the incident itself stays in place.
    catalogue.replace(dbc::sqlStatement<"GET_INCIDENT_OBJECTS">(), "SELECT a FROM no_such_table WHERE b = ?");
    updateEdgesWhenRequested(access);
    EXPECT_EQ(count("FROM incident_edges"), 0);
    EXPECT_EQ(count("FROM config WHERE name = 'updateIncidentEdges'"), 1) << "the rebuild is not done";
    EXPECT_TRUE(log.contains("Failed to update incident graph edges"));

    // The next start, with a readable database, rebuilds them and removes the request.
    catalogue.replace(dbc::sqlStatement<"GET_INCIDENT_OBJECTS">(), objects);
    // The request is not set again here: this run works only because the failed one left it in
    // config.
    updateEdgesWhenRequested(access);
    EXPECT_EQ(count("FROM incident_edges"), 1);
    EXPECT_EQ(count("FROM config WHERE name = 'updateIncidentEdges'"), 0);
}

}  // namespace
