// The batches the management console synchronisation pushes: alarms in id order and the resolve and
// unresolve actions users took, read from MariaDB.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/UuidText.h"
#include "db/access/IConsoleSyncData.h"
#include "db/access/ObjectUuid.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// Times are compared as counts of 100-nanosecond ticks since the Unix epoch, so a value in seconds
// is multiplied by this.
constexpr std::int64_t kTicksPerSecond = 10'000'000;

// Holds one computer, 101, directly under group 1. The tests add alarms to it and name their UUIDs
// by a two-digit number, which uuidHex writes into the SQL and uuid gives for the comparison.
class AlarmReporting : public DataAccessTest
{
protected:
    // Empties the tables most of the tests fill with fixed ids. The tests that use
    // pending_detection_events or detection_incident_rules empty those themselves.
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM rules; DELETE FROM processes; DELETE FROM processes_command_lines;"
              "DELETE FROM modules_file; DELETE FROM process_owners; DELETE FROM clients_groups WHERE id <> 1");
        // Has to follow the DELETE above, which removes each group and computer but id 1.
        query("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES"
              "(101, 1, 'pc1', UNHEX('c0000000000000000000000000000101'), 0)");
    }

    // The number must have two decimal digits to fill up the 32 hex digits of a UUID: 11 gives one
    // that ends in 0011. It is pasted as text, so 11 becomes the byte 0x11.
    static std::string uuidHex(int n) { return "UNHEX('a00000000000000000000000000000" + std::to_string(n) + "')"; }
    // Has to stay in step with uuidHex: for 12 both give a0000000-0000-0000-0000-000000000012.
    static boost::uuids::uuid uuid(int n)
    {
        return utils::parseUuid("a0000000-0000-0000-0000-0000000000" + std::to_string(n));
    }
};

// The batch size counts the rows read, not the alarms handed out, and the last id read is returned
// separately so that a skipped row cannot stop the progress.
TEST_F(AlarmReporting, ABatchTakesTheAlarmsAfterTheLastIdInIdOrderAndSkipsThoseWithoutUuid)
{
    query("INSERT INTO modules_file (mfId, mfName) VALUES (7, 'tool.exe')");
    query("INSERT INTO process_owners (ownerId, clientId, username) VALUES (3, 101, 'alice')");
    query("INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
          "(1, UNHEX(SHA2('a', 256)), 'tool.exe -x')");
    // This row links the other three: fileId 7 gives the process name, ownerId 3 the user and
    // cmdLineId 1 the command line. Its processId does not fit in 32 bits.
    query("INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, fileId, cmdLineId, p_last_used,"
          " processId) VALUES (1, 1, 101, NOW(), 3, 7, 1, CURDATE(), 10000000001)");
    // Alarm 1 lies before the starting point, 2 has its details filled in, 3 has no alarm_time, 4
    // has no UUID and 5 is one more than the batch takes.
    query("INSERT INTO alarms (id, created, alarm_time, uuid, client_id, severity, rule_name, process_id, sha1,"
          " resolved) VALUES"
          "(1, '2026-03-01 00:00:00', '2026-03-01 00:00:10', " +
          uuidHex(11) +
          ", 101, 40, 'old', 0, NULL, 1),"
          "(2, '2026-03-01 00:00:00', '2026-03-01 00:00:20', " +
          uuidHex(12) +
          ", 101, 70, 'Suspicious', 10000000001, UNHEX(REPEAT('ab', 20)), 0),"
          "(3, '2026-03-01 00:00:00', NULL, " +
          uuidHex(13) +
          ", 101, 10, 'stored time', 0, NULL, 1),"
          "(4, '2026-03-01 00:00:00', '2026-03-01 00:00:40', NULL, 101, 10, 'no uuid', 0, NULL, 1),"
          "(5, '2026-03-01 00:00:00', '2026-03-01 00:00:50', " +
          uuidHex(15) + ", 101, 10, 'beyond the batch', 0, NULL, 1)");
    auto data = make();

    // Three rows after id 1 are 2, 3 and 4. Row 4 is dropped for want of a UUID and row 5 is not
    // fetched in its place, which leaves two alarms.
    const da::AlarmReportBatch batch = data.area<da::IConsoleSyncData>()->getAlarmsBatchForReporting(3, 1);
    EXPECT_EQ(batch.lastReadId, 4) << "the row without UUID still moves the next starting point";
    const auto& alarms = batch.alarms;
    ASSERT_EQ(alarms.size(), 2u) << "the row without UUID is left out";

    const auto& alarm = alarms[0];
    EXPECT_EQ(alarm.alarmId, 2);
    EXPECT_EQ(alarm.alarmUuid, uuid(12));
    EXPECT_EQ(alarm.computerUuid, utils::parseUuid("c0000000-0000-0000-0000-000000000101"));
    EXPECT_EQ(alarm.severityScore, 70);
    EXPECT_EQ(alarm.ruleName, "Suspicious");
    // 1772323200 is 2026-03-01 00:00:00 UTC in Unix seconds, and the alarm_time of alarm 2 is 20
    // seconds later. Its created time would give the value without the 20.
    EXPECT_EQ(alarm.occurred.time_since_epoch().count(), (1772323200LL + 20) * kTicksPerSecond);
    ASSERT_TRUE(alarm.moduleIdentifier.sha1);
    EXPECT_EQ((*alarm.moduleIdentifier.sha1)[0], 0xab);
    EXPECT_FALSE(alarm.moduleIdentifier.sha256);
    EXPECT_EQ(alarm.processName, "tool.exe");
    EXPECT_EQ(alarm.userName, "alice");
    EXPECT_EQ(alarm.commandLine, "tool.exe -x");
    // Alarm 2 is the one alarm here with resolved 0, so its own severity is also the computer's.
    EXPECT_EQ(alarm.computerSeverityScore, 70) << "the computer's worst unresolved alarm";

    EXPECT_EQ(alarms[1].alarmId, 3);
    EXPECT_EQ(alarms[1].occurred.time_since_epoch().count(), 1772323200LL * kTicksPerSecond)
        << "an alarm without its own time goes with the time it was stored";

    // Nothing follows id 5, and the answer is 0 rather than 5. A caller must take 0 as "nothing
    // read" and keep its old position, because starting from 0 would read the alarms from the
    // first one again.
    const da::AlarmReportBatch none = data.area<da::IConsoleSyncData>()->getAlarmsBatchForReporting(10, 5);
    EXPECT_TRUE(none.alarms.empty());
    EXPECT_EQ(none.lastReadId, 0);
}

TEST_F(AlarmReporting, AnAlarmWithATimeTheConsoleCannotTakeGoesWithZeroAndTheBatchGoesOn)
{
    // One time lies before the Unix epoch and one far in the future, with a valid one between
    // them. That order would expose a time carried over from alarm 2 into alarm 3.
    query("INSERT INTO alarms (id, created, alarm_time, uuid, client_id) VALUES"
          "(1, '2026-03-01 00:00:00', '1960-05-01 00:00:00', " +
          uuidHex(11) +
          ", 101),"
          "(2, '2026-03-01 00:00:00', '2026-03-01 00:00:00', " +
          uuidHex(12) +
          ", 101),"
          "(3, '2026-03-01 00:00:00', '3500-01-01 00:00:00', " +
          uuidHex(13) + ", 101)");
    auto data = make();
    const da::AlarmReportBatch batch = data.area<da::IConsoleSyncData>()->getAlarmsBatchForReporting(10, 0);
    const auto& alarms = batch.alarms;
    ASSERT_EQ(alarms.size(), 3u);
    EXPECT_EQ(alarms[0].occurred.time_since_epoch().count(), 0);
    EXPECT_EQ(alarms[1].occurred.time_since_epoch().count(), 1772323200LL * kTicksPerSecond);
    EXPECT_EQ(alarms[2].occurred.time_since_epoch().count(), 0) << "not the previous row's time";
    // The alarms sent with a zero time count as read like the others, so they are not fetched
    // again.
    EXPECT_EQ(batch.lastReadId, 3);
}

// Here the position is the id of the action, not of the alarm, so one alarm can come up again in a
// later batch.
TEST_F(AlarmReporting, ResolutionActionsOnAlarmsArePushedInActionOrder)
{
    // The alarms differ in origin, from which the product id is made, and alarm 2 has no UUID to
    // be pushed under.
    query("INSERT INTO alarms (id, created, uuid, client_id, severity, origin) VALUES"
          "(1, NOW(), " +
          uuidHex(11) + ", 101, 55, 2), (2, NOW(), NULL, 101, 10, 1), (3, NOW(), " + uuidHex(13) + ", 101, 90, 9)");
    // Object type 1 is an alarm; operation 11 resolves, 10 unresolves, 5 is another action.
    query("INSERT INTO action_history (id, object_id, object_type, operation, user_uuid, status, time) VALUES"
          "(100, 1, 1, 11, UNHEX('b0000000000000000000000000000001'), 0, NOW()),"
          "(101, 1, 1, 5, NULL, 0, NOW()), (102, 1, 7, 11, NULL, 0, NOW()),"
          "(103, 3, 1, 10, NULL, 0, NOW()), (104, 2, 1, 11, NULL, 0, NOW()),"
          "(105, 3, 1, 11, NULL, 0, NOW())");
    auto data = make();

    // The three actions read are 100, 103 and 104. Action 101 has another operation and 102
    // another object type, and neither takes up a place in the batch; otherwise it would have
    // ended at 102.
    const da::DetectionResolutionBatch first =
        data.area<da::IConsoleSyncData>()->getAlarmsResolvedInfoBatchForMendrix(3, 0);
    const auto& states = first.states;
    EXPECT_EQ(first.lastReadId, 104) << "the action on an alarm without UUID is not pushed but moves the start";
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].eventUuid, uuid(11));
    EXPECT_TRUE(states[0].muted);
    EXPECT_EQ(states[0].score, 55);
    EXPECT_EQ(states[0].sourceUuid, utils::parseUuid("c0000000-0000-0000-0000-000000000101"));
    // The high 32 bits hold 6 and the low ones the alarm's origin, 2, which makes 25769803778.
    // Origin 9 of alarm 3 gives plain 0 below.
    EXPECT_EQ(states[0].sourceProductId, (std::int64_t{6} << 32) | 2);
    EXPECT_EQ(states[0].userUuid, utils::parseUuid("b0000000-0000-0000-0000-000000000001"));
    EXPECT_EQ(states[1].eventUuid, uuid(13));
    EXPECT_FALSE(states[1].muted);
    EXPECT_EQ(states[1].sourceProductId, 0) << "a kind outside the console's products";
    // A NULL user_uuid is handed out as the nil UUID.
    EXPECT_TRUE(states[1].userUuid.is_nil());

    // Going on from 104 leaves action 105, which resolves the alarm 3 that action 103 in the first
    // batch had unresolved. The order matters, since the later action must win.
    const da::DetectionResolutionBatch second =
        data.area<da::IConsoleSyncData>()->getAlarmsResolvedInfoBatchForMendrix(3, first.lastReadId);
    ASSERT_EQ(second.states.size(), 1u);
    EXPECT_TRUE(second.states[0].muted);
    EXPECT_EQ(second.lastReadId, 105);
    const da::DetectionResolutionBatch last =
        data.area<da::IConsoleSyncData>()->getAlarmsResolvedInfoBatchForMendrix(3, second.lastReadId);
    // As with the alarm batches, 0 says that nothing was read and is not a new position.
    EXPECT_EQ(last.lastReadId, 0);
    EXPECT_TRUE(last.states.empty());
}

// Storing and applying are two calls: updatePendingDetectionEvents writes the states to a table,
// and mergePendingDetectionEvents carries them over to the alarms and deletes those that found
// one.
TEST_F(AlarmReporting, TheConsolesStatesAreStoredThenAppliedToTheirAlarmsAndOnlyTheAppliedOnesAreRemoved)
{
    // SetUp does not empty this table, and the counts below cover the whole of it.
    query("DELETE FROM pending_detection_events");
    // Detection 11 is stored twice (an agent sent it again); detection 19 is not stored yet.
    query("INSERT INTO alarms (id, created, uuid, client_id, resolved) VALUES (1, NOW(), " + uuidHex(11) +
          ", 101, 0), (2, NOW(), " + uuidHex(11) + ", 101, 0), (3, NOW(), " + uuidHex(13) + ", 101, 1)");
    const auto user = utils::parseUuid("b0000000-0000-0000-0000-000000000001");
    auto data = make();

    EXPECT_EQ(data.area<da::IConsoleSyncData>()->mergePendingDetectionEvents(), 0u) << "nothing pending";

    // A later state of the same detection replaces the earlier one.
    data.area<da::IConsoleSyncData>()->updatePendingDetectionEvents(
        {{uuid(11), false, {}}, {uuid(13), false, user}, {uuid(19), true, user}, {uuid(11), true, user}});
    // Four states leave three rows because detection 11 is listed twice. Its first entry says not
    // muted and its last one muted, and the last one is kept.
    EXPECT_EQ(query("SELECT COUNT(*) FROM pending_detection_events"), "3\n");
    EXPECT_EQ(query("SELECT muted FROM pending_detection_events WHERE detection_uuid = " + uuidHex(11)), "1\n");

    // The result counts alarms, not states: detection 11 changes alarms 1 and 2, detection 13
    // changes alarm 3, and detection 19 has no alarm to change.
    EXPECT_EQ(data.area<da::IConsoleSyncData>()->mergePendingDetectionEvents(), 3u);
    // Each item is id:resolved:status. Alarm 3 was stored as resolved and goes back to 0 because
    // its state is not muted, so a merge works in both directions. The status becomes 4 either
    // way.
    EXPECT_EQ(query("SELECT GROUP_CONCAT(CONCAT(id, ':', resolved, ':', status) ORDER BY id) FROM alarms"),
              "1:1:4,2:1:4,3:0:4\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM pending_detection_events WHERE detection_uuid = " + uuidHex(19)), "1\n")
        << "the state of an alarm not stored yet waits for it";

    // Once the alarm arrives, the next merge applies the state kept for it without the console
    // sending it again, and the table ends up empty.
    query("INSERT INTO alarms (id, created, uuid, client_id, resolved) VALUES (4, NOW(), " + uuidHex(19) + ", 101, 0)");
    EXPECT_EQ(data.area<da::IConsoleSyncData>()->mergePendingDetectionEvents(), 1u);
    EXPECT_EQ(query("SELECT resolved FROM alarms WHERE id = 4"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM pending_detection_events"), "0\n");
}

// The alarm type decides which part is filled: type 1 gets the rule part, types 3 and 5 the
// endpoint part and type 0 neither.
TEST_F(AlarmReporting, TheExtendedBatchAddsThePartOfEachDetectionTypeAndTheIncidentRulesTriggered)
{
    query("DELETE FROM detection_incident_rules");
    query("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES"
          "(20, 1, 'g20', UNHEX('d0000000000000000000000000000020'), 1)");
    // Moves the computer out of group 1, so that the group UUID expected below can come from group
    // 20 alone.
    query("UPDATE clients_groups SET parent_id = 20 WHERE id = 101");
    query(
        "INSERT INTO rules (id, family_id, guid, xml) VALUES (7, 7, UNHEX('e0000000000000000000000000000007'), '<r/>'),"
        "(8, 8, UNHEX('e0000000000000000000000000000008'), '<r/>')");
    // The four alarms have the types 1, 5, 0 and 3 in that order. No process, module or event rows
    // are stored, so the UUIDs expected for them have to come from the ids in these columns.
    query("INSERT INTO alarms (id, created, uuid, client_id, alarm_type, rule_id, event_id, module_id, process_id,"
          " status, reputation, action, threat_name, detection_code, target_process_id, source_port, arp_mac,"
          " arp_flag, source_address, flags, is_silent) VALUES"
          "(1, NOW(), " +
          uuidHex(11) +
          ", 101, 1, 7, 900, 0, 10000000001, 5, 3, 2, NULL, NULL, -1, NULL, NULL, NULL, NULL, 1025, 1),"
          "(2, NOW(), " +
          uuidHex(12) +
          ", 101, 5, 0, 0, 44, 0, 0, NULL, 1, 'Net.Block', 77, -1, 70000, 255, 1, '10.0.0.1', 0, 0),"
          "(3, NOW(), " +
          uuidHex(13) +
          ", 101, 0, 0, 0, 0, 0, 0, NULL, 0, NULL, NULL, 10000000002, NULL, NULL, NULL, NULL, 0, 0),"
          "(4, NOW(), " +
          uuidHex(14) + ", 101, 3, 0, 0, 0, 0, 0, NULL, 0, NULL, NULL, 10000000002, NULL, NULL, NULL, NULL, 0, 0)");
    // Alarm 1 lists rule 8 before rule 7 to show that the answer is sorted by rule.
    query("INSERT INTO detection_incident_rules (alarm_id, rule_id) VALUES (1, 8), (1, 7), (4, 8), (5, 8)");
    auto data = make();

    const da::AlarmReportBatch batch = data.area<da::IConsoleSyncData>()->getExtendedAlarmsBatchForReporting(4, 0);
    const auto& alarms = batch.alarms;
    ASSERT_EQ(alarms.size(), 4u);
    EXPECT_EQ(batch.lastReadId, 4);
    // Asserted up front because the checks below dereference this optional for each alarm.
    for (const auto& alarm : alarms)
        ASSERT_TRUE(alarm.extended) << alarm.alarmId;

    const auto& rule = *alarms[0].extended;
    EXPECT_EQ(rule.detectionType, 1);
    EXPECT_TRUE(rule.wasAutoResolved);
    // A module_id of 0 means no module and gives the nil UUID, not one derived from 0.
    EXPECT_TRUE(rule.moduleUuid.is_nil());
    // The second argument tells the kinds of object apart, so equal ids of different kinds do not
    // meet: 4 goes with processes, 5 with rule versions, 14 with events and 0 with modules.
    EXPECT_EQ(rule.processUuid, da::objectUuidFromId(10000000001, 4));
    EXPECT_EQ(rule.groupUuid, utils::parseUuid("d0000000-0000-0000-0000-000000000020"));
    ASSERT_TRUE(rule.ruleDetection);
    EXPECT_FALSE(rule.endpointDetection);
    // The rule's UUID is the guid stored in rules, whereas the version's UUID on the next line is
    // derived from the rule's id, 7.
    EXPECT_EQ(rule.ruleDetection->ruleUuid, utils::parseUuid("e0000000-0000-0000-0000-000000000007"));
    EXPECT_EQ(rule.ruleDetection->ruleVersionUuid, da::objectUuidFromId(7, 5));
    EXPECT_EQ(rule.ruleDetection->eventUuid, da::objectUuidFromId(900, 14));
    EXPECT_EQ(rule.ruleDetection->moduleReputation, 3);
    EXPECT_FALSE(rule.ruleDetection->moduleAge);
    // A rule detection's actions are the mask the writer keeps in the flags; the action column is the scanner's.
    EXPECT_EQ(rule.ruleDetection->executedActions, 1025);
    EXPECT_TRUE(rule.ruleDetection->isSilent);
    ASSERT_EQ(rule.incidentRules.size(), 2u);
    // Rule 7 comes first and rule 8 second, although they were stored the other way round.
    EXPECT_EQ(rule.incidentRules[0].ruleUuid, utils::parseUuid("e0000000-0000-0000-0000-000000000007"));
    EXPECT_EQ(rule.incidentRules[1].ruleVersionUuid, da::objectUuidFromId(8, 5));

    const auto& network = *alarms[1].extended;
    EXPECT_EQ(network.detectionType, 5);
    EXPECT_EQ(network.moduleUuid, da::objectUuidFromId(44, 0));
    EXPECT_FALSE(network.ruleDetection);
    ASSERT_TRUE(network.endpointDetection);
    const auto& endpoint = *network.endpointDetection;
    EXPECT_EQ(endpoint.threatName, "Net.Block");
    // The threat type is the alarm's detection_code.
    EXPECT_EQ(endpoint.threatType, 77u);
    EXPECT_TRUE(endpoint.wasBlocked);
    EXPECT_FALSE(endpoint.targetProcessUuid) << "-1 names no process";
    // 70000 - 65536 = 4464.
    EXPECT_EQ(endpoint.sourcePort, std::uint16_t{4464}) << "the low 16 bits of 70000";
    EXPECT_EQ(endpoint.sourceAddress, "10.0.0.1");
    EXPECT_FALSE(endpoint.destinationAddress);
    ASSERT_TRUE(endpoint.arpMac);
    // The address is kept as a number, and arp_flag 1 marks it as the EUI-64 form. The source MAC,
    // for which the alarm has no value, stays empty.
    EXPECT_EQ(endpoint.arpMac->value, 255u);
    EXPECT_TRUE(endpoint.arpMac->eui64);
    EXPECT_FALSE(endpoint.sourceMac);
    EXPECT_TRUE(network.incidentRules.empty());

    EXPECT_FALSE(alarms[2].extended->ruleDetection);
    EXPECT_FALSE(alarms[2].extended->endpointDetection) << "an unknown type has neither part";
    ASSERT_TRUE(alarms[3].extended->endpointDetection);
    // The target's UUID is derived from its id alone, as no such process is stored.
    EXPECT_EQ(alarms[3].extended->endpointDetection->targetProcessUuid, da::objectUuidFromId(10000000002, 4));
    ASSERT_EQ(alarms[3].extended->incidentRules.size(), 1u) << "alarm 5 is beyond the batch";
}

}  // namespace
