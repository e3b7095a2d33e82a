// The alarm dashboards (detections per day, resolved against unresolved) and the single facts of one
// alarm, read from MariaDB.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/access/IAlarmDashboardsData.h"
#include "db/groups/INode.h"
#include "support/FakeTreeNode.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// Fixture for the dashboard queries. It empties the tables they read but keeps group 1, the parent
// of the groups the tests insert.
class AlarmDashboards : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM rules; DELETE FROM processes; DELETE FROM processes_command_lines;"
              "DELETE FROM clients_groups WHERE id <> 1");
    }

    // The id is what ties this node to a clients_groups row; the node info stays at its defaults.
    static std::shared_ptr<groups::INode> group(int id)
    {
        return std::make_shared<vqtest::FakeTreeNode>(id, da::NodeInfo{});
    }

    // Day keys as the console sends them: local text -> UTC text, in key order.
    static std::map<std::string, std::string> days()
    {
        // Four keys bound three days. The keys sort in the same order as their times, so
        // neighbours in the map are the start and end of one day.
        return {{"d0", "2026-03-01 00:00:00"},
                {"d1", "2026-03-02 00:00:00"},
                {"d2", "2026-03-03 00:00:00"},
                {"d3", "2026-03-04 00:00:00"}};
    }
};

struct TimelineCase
{
    const char* name;
    da::AlarmTimelineType type;
    // Expected counts in result order, so index 0 belongs to "d1" and not to "d0".
    std::vector<std::int64_t> counts;
};

TEST_F(AlarmDashboards, TheTimelineReportsEveryDayAfterTheFirstWithZeroForEmptyDays)
{
    // Day index 1 (the second day of the period, reported under "d2"): two rule alarms and one other;
    // one alarm before the period and one at its end are left out.
    query("INSERT INTO alarms (created, alarm_time, alarm_type) VALUES"
          "('2026-03-02 10:00:00', '2026-03-02 10:00:00', 1), ('2026-03-02 11:00:00', '2026-03-02 11:00:00', 1),"
          "('2026-03-02 12:00:00', '2026-03-02 12:00:00', 5), ('2026-02-28 12:00:00', '2026-02-28 12:00:00', 1),"
          "('2026-03-04 00:00:00', '2026-03-04 00:00:00', 1)");
    // Type 1 counts the alarms whose alarm_type is 1, type 2 counts the rest, and 0 counts neither
    // but still returns the days.
    const std::vector<TimelineCase> cases{
        {"rule alarms", 1, {0, 2, 0}}, {"other alarms", 2, {0, 1, 0}}, {"no count chosen", 0, {0, 0, 0}}};
    auto data = make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<da::DailyObjects> timeline =
            data.area<da::IAlarmDashboardsData>()->getAlarmsTimeline(days(), c.type);
        // Four keys give three entries. An entry carries the key that ends its day: the alarms of
        // 2 March lie between "d1" and "d2" and are reported under "d2". The alarm exactly at "d3"
        // falls outside, so the end of a day is exclusive.
        ASSERT_EQ(timeline.size(), 3u);
        const std::vector<std::string> keys{"d1", "d2", "d3"};
        for (std::size_t i = 0; i < keys.size(); ++i)
        {
            EXPECT_EQ(timeline[i].day, keys[i]);
            EXPECT_EQ(timeline[i].count, c.counts[i]) << keys[i];
        }
    }
}

TEST_F(AlarmDashboards, TheTimelineOfASingleDayIsEmpty)
{
    // This alarm lies after the single key, yet a day needs a second key as its end before it can
    // be reported.
    query("INSERT INTO alarms (created, alarm_time, alarm_type) VALUES ('2026-03-01 10:00:00', NULL, 1)");
    auto data = make();
    EXPECT_TRUE(data.area<da::IAlarmDashboardsData>()->getAlarmsTimeline({{"d0", "2026-03-01 00:00:00"}}, 1).empty());
}

TEST_F(AlarmDashboards, ResolvedAndUnresolvedAlarmsAreCountedOverTheGroupsComputersSinceThePeriodStart)
{
    // Group 10 holds the computers 101 and 102, and group 11 holds 111.
    query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (10, 1, 'g10', 1), (11, 1, 'g11', 1),"
          "(101, 10, 'pc1', 0), (102, 10, 'pc2', 0), (111, 11, 'pc3', 0)");
    // From 1 March, group 10 has one resolved alarm and two open ones. Computer 102's resolved
    // alarm is from February, and computer 111 is in the other group.
    query("INSERT INTO alarms (created, client_id, resolved) VALUES"
          "('2026-03-02 10:00:00', 101, 1), ('2026-03-02 10:00:00', 101, 0), ('2026-03-02 10:00:00', 102, 0),"
          "('2026-02-01 10:00:00', 102, 1), ('2026-03-02 10:00:00', 111, 1)");
    auto data = make();

    // The same group twice counts once.
    std::vector<da::ResolvedUnresolvedAlarms> result =
        data.area<da::IAlarmDashboardsData>()->getResolvedUnresolvedAlarms("2026-03-01", {group(10), group(10)});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].resolvedAlarms, 1);
    EXPECT_EQ(result[0].unresolvedAlarms, 2);
    // The number of computers in the group, not of alarms. Listing group 10 twice must not turn it
    // into 4.
    EXPECT_EQ(result[0].computersCount, 2);

    // Run again on the same connection with both groups and the whole history: nothing of the first
    // call is left in its tables.
    result = data.area<da::IAlarmDashboardsData>()->getResolvedUnresolvedAlarms("0001-01-01", {group(10), group(11)});
    ASSERT_EQ(result.size(), 1u);
    // The February alarm of computer 102 and the alarm of computer 111 join the one from before,
    // which makes three.
    EXPECT_EQ(result[0].resolvedAlarms, 3);
    EXPECT_EQ(result[0].unresolvedAlarms, 2);
    EXPECT_EQ(result[0].computersCount, 3);

    // Without groups there is no row at all, rather than a row of zeros.
    EXPECT_TRUE(data.area<da::IAlarmDashboardsData>()->getResolvedUnresolvedAlarms("0001-01-01", {}).empty());
}

TEST_F(AlarmDashboards, MaliciousTargetsAreReadFromTheAlarmsRulesAndUnknownNamesAreLeftOut)
{
    // The spaces and capital letter in " Parent " and the lower-case "module" show that names are
    // trimmed and compared without regard to case. Rule 3 has an unknown name, and rule 4 has no
    // such element.
    query("INSERT INTO rules (id, family_id, xml) VALUES"
          "(1, 1, '<rule><maliciousTarget name=\" Parent \"/></rule>'),"
          "(2, 2, '<rule><maliciousTarget name=\"module\"/></rule>'),"
          "(3, 3, '<rule><maliciousTarget name=\"elsewhere\"/></rule>'), (4, 4, '<rule/>')");
    query("INSERT INTO alarms (id, created, rule_id) VALUES (1, NOW(), 1), (2, NOW(), 2), (3, NOW(), 3), (4, NOW(), 4),"
          "(5, NOW(), 1)");
    auto data = make();

    // Alarm 5 shares rule 1 but is not asked for, so it must not appear in the result.
    const std::unordered_map<std::int32_t, da::AlarmMaliciousTarget> targets =
        data.area<da::IAlarmDashboardsData>()->getAlarmsMaliciousTarget({1, 2, 3, 4});
    // Alarms 3 and 4 are missing from the map instead of having a default value, so callers must
    // be ready for an absent id.
    EXPECT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets.at(1), da::AlarmMaliciousTarget::Parent);
    EXPECT_EQ(targets.at(2), da::AlarmMaliciousTarget::Module);

    EXPECT_TRUE(data.area<da::IAlarmDashboardsData>()->getAlarmsMaliciousTarget({}).empty());
}

TEST_F(AlarmDashboards, SingleFactsOfAnAlarmAndAnAlarmThatIsNotStored)
{
    query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (10, 1, 'g10', 1), (101, 10, 'pc1', 0)");
    query("INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
          "(1, UNHEX(SHA2('a', 256)), 'parent.exe --serve'), (2, UNHEX(SHA2('b', 256)), 'child.exe')");
    // Process 10000000002 is the child of 10000000001, which has no parent itself. Both ids exceed
    // 32 bits.
    query("INSERT INTO processes (systemPid, moduleId, clientId, start, parentId, ownerId, cmdLineId, p_last_used,"
          " processId) VALUES (1, 1, 101, NOW(), NULL, 1, 1, CURDATE(), 10000000001),"
          "(2, 1, 101, NOW(), 10000000001, 1, 2, CURDATE(), 10000000002)");
    // Alarms 1 and 2 share this UUID and are thus two copies of one detection; alarm 3 has none.
    const std::string uuid = "UNHEX('0102030405060708090a0b0c0d0e0f10')";
    query("INSERT INTO alarms (id, created, client_id, process_id, uuid) VALUES (1, NOW(), 101, 10000000002, " + uuid +
          "), (2, NOW(), 101, 10000000001, " + uuid + "), (3, NOW(), 101, 10000000001, NULL)");
    auto data = make();

    const std::optional<da::AlarmGroupAndProcess> alarm =
        data.area<da::IAlarmDashboardsData>()->getGroupAndProcessForAlarm(1);
    ASSERT_TRUE(alarm);
    // The group is the parent of the alarm's computer: client 101 sits in group 10.
    EXPECT_EQ(alarm->groupId, 10);
    EXPECT_EQ(alarm->processId, 10000000002);

    // Alarm 1 points to the child process, so the lookup goes through its parent id to 10000000001
    // and that process's command line.
    EXPECT_EQ(data.area<da::IAlarmDashboardsData>()->getAlarmParentProcessCommandLine(1),
              std::optional<std::string>("parent.exe --serve"));
    // A stored alarm whose process has no parent gives empty text, which differs from the empty
    // optional for an alarm that is not stored.
    EXPECT_EQ(data.area<da::IAlarmDashboardsData>()->getAlarmParentProcessCommandLine(2),
              std::optional<std::string>(""))
        << "a process without a parent";

    // The first stored copy of a detection is the primary one; an alarm without UUID has no copies.
    const std::vector<std::pair<std::int32_t, bool>> primaries{{1, true}, {2, false}, {3, true}};
    for (const auto& [id, expected] : primaries)
        EXPECT_EQ(data.area<da::IAlarmDashboardsData>()->isAlarmPrimary(id), std::optional<bool>(expected)) << id;

    // An alarm that is not stored answers nothing.
    EXPECT_FALSE(data.area<da::IAlarmDashboardsData>()->getGroupAndProcessForAlarm(404));
    EXPECT_FALSE(data.area<da::IAlarmDashboardsData>()->getAlarmParentProcessCommandLine(404));
    // An empty optional keeps "not stored" apart from "stored but not primary".
    EXPECT_FALSE(data.area<da::IAlarmDashboardsData>()->isAlarmPrimary(404));
}

}  // namespace
