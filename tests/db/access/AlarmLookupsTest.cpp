/*
 * Tests alarm lookups and changes in the first half, and flood prevention reads, mutes, rules and
 * exclusions in the second, all against a real database. Each test writes its rows with plain SQL,
 * gets an access object from make() and calls one interface of it through area(). Results are
 * compared with literal values, and changes are read back with query(), which returns rows as text
 * with tabs between columns and a line end after each row. Both fixtures empty the tables they
 * count on before a test, because the expected results name every row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include "db/SQLException.h"
#include "db/access/AlarmFloodCount.h"
#include "db/access/AlarmKindInfo.h"
#include "db/access/AuditActor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/RemediationInfo.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// The first byte is fixed at 0xAB, so the result is never the nil UUID, whatever the last byte is.
// The fourteen bytes between stay zero through the braces.
boost::uuids::uuid alarmLookupsUuid(std::uint8_t last)
{
    boost::uuids::uuid uuid{};
    uuid.data[0] = 0xAB;
    uuid.data[15] = last;
    return uuid;
}

// Seconds are scaled to ticks before they are wrapped: 5 becomes 5 * kTicksPerSecond ticks after
// 1970. Unscaled seconds would be taken for ticks.
utils::TimePoint alarmLookupsTime(std::int64_t secondsSince1970)
{
    return utils::TimePoint(utils::Ticks(secondsSince1970 * utils::kTicksPerSecond));
}

class AlarmLookups : public DataAccessTest
{
protected:
    // Only alarms is emptied here. Tests that compare the whole of action_history therefore rely
    // on the base set-up to leave that table empty.
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms");
    }

    // One alarm row; uuidLast 0 leaves the UUID NULL, an empty time leaves alarm_time NULL.
    static void addAlarm(int id, std::uint8_t uuidLast, const std::string& time, int ruleId = 0, int computer = 0)
    {
        // The hex text has to agree with alarmLookupsUuid: 7 gives AB, fourteen zero bytes and 07.
        // Since 0 stands for NULL, no row can be stored with the UUID alarmLookupsUuid(0).
        const std::string uuid =
            uuidLast == 0 ? "NULL" : "UNHEX('AB0000000000000000000000000000" + fmt::format("{:02X}", uuidLast) + "')";
        // Priority and is_global are not named, so new rows take the column defaults, which the
        // tests below read back as 0.
        query(fmt::format("INSERT INTO alarms (id, created, uuid, alarm_time, rule_id, client_id) VALUES ({}, "
                          "UTC_TIMESTAMP(), {}, {}, {}, {})",
                          id, uuid, time.empty() ? "NULL" : "'" + time + "'", ruleId, computer));
    }

    // A catalogue text that fails if it is ever run: shows an operation answered without the database.
    void breakStatement(ESqlStatement id)
    {
        // The {0} stays in the text so that a list of ids still has a place to go; the failure
        // then comes from the database when the statement runs.
        catalogue.replace(id, "SELECT no_such_column FROM no_such_table WHERE 1 IN ({0})");
    }
};

// A UUID that is found gives the row's id, and one that is not gives an empty optional rather than
// an id of 0 or an exception.
TEST_F(AlarmLookups, AlarmByUuidFindsTheRowAndTheNilUuidFindsNone)
{
    addAlarm(41, 7, "2026-03-01 10:00:00");
    addAlarm(42, 0, "2026-03-01 10:00:00");
    auto access = make();

    EXPECT_EQ(access.area<da::IAlarmLookupsData>()->getAlarmByUuid(alarmLookupsUuid(7)),
              std::optional<std::int32_t>(41));

    // The nil UUID is bound as NULL, which equals no row, not even the one whose UUID is NULL.
    EXPECT_FALSE(access.area<da::IAlarmLookupsData>()->getAlarmByUuid(boost::uuids::uuid{}));
    // A well-formed UUID that no row carries gives the same empty answer as the nil one.
    EXPECT_FALSE(access.area<da::IAlarmLookupsData>()->getAlarmByUuid(alarmLookupsUuid(8)));
}

// Of the four UUIDs asked for, 2 has a row without a time and 9 has no row, so two times come
// back. Alarm 4 has a time but is not asked for and must not appear.
TEST_F(AlarmLookups, TriggerTimesByUuidsSkipRowsWithoutTime)
{
    addAlarm(1, 1, "2026-03-01 10:00:00");
    addAlarm(2, 2, "");
    addAlarm(3, 3, "1970-01-01 00:00:05");
    addAlarm(4, 4, "2026-03-02 11:30:15");
    auto access = make();

    // The result holds bare times and is shorter than the list asked for, so a position in it does
    // not tell which UUID it belongs to: times[1] belongs to the third UUID.
    const auto times = access.area<da::IAlarmLookupsData>()->getAlarmsTriggerTimeByUuids(
        {alarmLookupsUuid(1), alarmLookupsUuid(2), alarmLookupsUuid(3), alarmLookupsUuid(9)});
    ASSERT_EQ(times.size(), 2u);
    // 1772359200 is 2026-03-01 00:00:00 UTC, which is 1772323200, plus ten hours of 3600 seconds.
    EXPECT_EQ(times[0], alarmLookupsTime(1772359200));
    EXPECT_EQ(times[1], alarmLookupsTime(5));
}

TEST_F(AlarmLookups, EmptyIdListsAnswerWithoutAStatement)
{
    // The texts are replaced before make(), so the access object is made with the broken ones in
    // place. A call that ran one of them would throw and fail the test.
    breakStatement(dbc::sqlStatement<"GET_ALARMS_TRIGGER_TIME_BY_UUIDS">());
    breakStatement(dbc::sqlStatement<"GET_ALARM_UUIDS_BY_IDS">());
    breakStatement(dbc::sqlStatement<"UPDATE_ALARMS_PRIORITY">());
    breakStatement(dbc::sqlStatement<"UPDATE_ALARMS_AS_GLOBAL">());
    auto access = make(1);

    EXPECT_TRUE(access.area<da::IAlarmLookupsData>()->getAlarmsTriggerTimeByUuids({}).empty());
    EXPECT_TRUE(access.area<da::IAlarmLookupsData>()->getAlarmUuidsByIds({}).empty());
    // With nothing to change the update still reports success, so a caller need not treat an empty
    // list as a failure.
    EXPECT_TRUE(access.area<da::IAlarmLookupsData>()->updateAlarmWithPriority({}, 3, nullptr));
    access.area<da::IAlarmLookupsData>()->markAlarmsAsGlobal({});
    EXPECT_EQ(query("SELECT COUNT(*) FROM action_history"), "0\n");

    // The broken texts are reached once there is an id: the empty answers above did not run them.
    EXPECT_THROW(access.area<da::IAlarmLookupsData>()->getAlarmUuidsByIds({1}), dbc::SQLException);
}

// The answer comes back as 5, 6, 7 although 7, 6, 5 was asked for, and the unknown id 404 leaves
// no gap. A caller cannot pair ids and UUIDs by position. A row whose UUID is NULL does keep its
// place, as the nil UUID.
TEST_F(AlarmLookups, UuidsByIdsReplaceTheListAndReadNullAsNil)
{
    addAlarm(5, 5, "2026-03-01 10:00:00");
    addAlarm(6, 0, "2026-03-01 10:00:00");
    addAlarm(7, 7, "2026-03-01 10:00:00");
    auto access = make();

    EXPECT_EQ(access.area<da::IAlarmLookupsData>()->getAlarmUuidsByIds({7, 6, 5, 404}),
              (std::vector<boost::uuids::uuid>{alarmLookupsUuid(5), boost::uuids::uuid{}, alarmLookupsUuid(7)}));
    EXPECT_TRUE(access.area<da::IAlarmLookupsData>()->getAlarmUuidsByIds({404}).empty());
}

// Each pair is a rule and its number of alarms. A row has to pass three conditions to be counted:
// its time lies in the period, its computer is in the list, and it has a rule.
TEST_F(AlarmLookups, CountsPerRuleOverAPeriodAndComputers)
{
    addAlarm(1, 1, "2026-03-01 10:00:00", 5, 4);
    addAlarm(2, 2, "2026-03-01 11:00:00", 5, 7);
    addAlarm(3, 3, "2026-03-01 12:00:00", 6, 9);
    addAlarm(4, 4, "2026-03-05 12:00:00", 6, 4);  // after the period
    addAlarm(5, 5, "2026-03-01 12:00:00", 0, 4);  // no rule
    auto access = make();
    const auto from = alarmLookupsTime(1772323200);  // 2026-03-01 00:00:00
    const auto to = alarmLookupsTime(1772409600);    // 2026-03-02 00:00:00

    using Counts = std::vector<std::pair<std::int32_t, std::int64_t>>;
    // An empty list of computers means all computers, not none: rule 5 has alarms on 4 and 7, and
    // rule 6 has one on 9.
    EXPECT_EQ(access.area<da::IAlarmLookupsData>()->getAlarmsCountForGivenPeriod(from, to, {}),
              (Counts{{5, 2}, {6, 1}}));
    // Computer 4 also has an alarm of rule 6, but it lies four days after the others, and its
    // alarm without a rule is left out. So rule 6 is missing from the answer instead of appearing
    // with a count of 0.
    EXPECT_EQ(access.area<da::IAlarmLookupsData>()->getAlarmsCountForGivenPeriod(from, to, {4, 7}), (Counts{{5, 2}}));
    EXPECT_TRUE(access.area<da::IAlarmLookupsData>()->getAlarmsCountForGivenPeriod(from, to, {12}).empty());
}

// Alarm 9 is the control: it is not in the first list, so its priority must still be 0 after that
// change.
TEST_F(AlarmLookups, PriorityChangesTheAlarmsAndAuditsEach)
{
    addAlarm(3, 3, "2026-03-01 10:00:00");
    addAlarm(8, 8, "2026-03-01 10:00:00");
    addAlarm(9, 9, "2026-03-01 10:00:00");
    auto access = make();
    int written = 0;
    // The callback captures written by reference, so the counter has to outlive the actor.
    da::AuditActor actor{alarmLookupsUuid(0x42), [&] { ++written; }};

    EXPECT_TRUE(access.area<da::IAlarmLookupsData>()->updateAlarmWithPriority({3, 8}, 2, &actor));
    EXPECT_EQ(query("SELECT id, priority FROM alarms ORDER BY id"), "3\t2\n8\t2\n9\t0\n");
    // One record is written per alarm, with the alarm's id as object_id and the actor's UUID as
    // user_uuid.
    EXPECT_EQ(query("SELECT object_id, object_type, operation, status, HEX(user_uuid) FROM action_history "
                    "ORDER BY object_id"),
              "3\t1\t12\t0\tAB000000000000000000000000000042\n"
              "8\t1\t12\t0\tAB000000000000000000000000000042\n");
    // Two records were written but the callback ran once, so it reports a finished call, not a
    // single record.
    EXPECT_EQ(written, 1);

    // The server's own change writes no record.
    EXPECT_TRUE(access.area<da::IAlarmLookupsData>()->updateAlarmWithPriority({9}, 1, nullptr));
    // The change itself still takes effect without an actor; only the record is left out, so the
    // total below stays at the two from before.
    EXPECT_EQ(query("SELECT priority FROM alarms WHERE id = 9"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM action_history"), "2\n");
}

TEST_F(AlarmLookups, GlobalMarkTouchesOnlyTheGivenAlarms)
{
    for (int id = 1; id <= 4; ++id)
        addAlarm(id, static_cast<std::uint8_t>(id), "2026-03-01 10:00:00");
    auto access = make();

    // More ids than one insert takes, repeats among them.
    std::vector<std::int64_t> ids{2, 2};
    // With 2 given twice, 2500 ids that match no alarm, and 3 at the end, the list has 2503
    // entries. Alarm 3 gets its mark only if the last portion of ids is stored too, and the
    // repeated 2 must not make the insert fail.
    for (std::int64_t id = 100; id < 2600; ++id)
        ids.push_back(id);
    ids.push_back(3);
    access.area<da::IAlarmLookupsData>()->markAlarmsAsGlobal(ids);
    EXPECT_EQ(query("SELECT id, is_global FROM alarms ORDER BY id"), "1\t0\n2\t1\n3\t1\n4\t0\n");

    // The id table of the connection is emptied after each marking: the earlier ids are not marked again.
    query("UPDATE alarms SET is_global = 0");
    // Had the ids of the first call stayed in the table, alarms 2 and 3 would be set to 1 again
    // here along with 4.
    access.area<da::IAlarmLookupsData>()->markAlarmsAsGlobal({4});
    EXPECT_EQ(query("SELECT id, is_global FROM alarms ORDER BY id"), "1\t0\n2\t0\n3\t0\n4\t1\n");
}

// One call gathers data from several tables, and the rows are laid out so that each source can be
// told apart. Alarm 1 leads to computer 10, rule 2 and process 200, whose parent is 199. Alarm 2
// is resolved and has the higher score. Alarm 3 points to computer 11 and has 0 for process, rule
// and event.
TEST_F(AlarmLookups, RemediationInfoReadsTheComputerBothProcessesAndTheRule)
{
    // Group 1 is kept because both computers are inserted with it as their parent.
    query("DELETE FROM processes; DELETE FROM modules; DELETE FROM modules_file; DELETE FROM rules;"
          "DELETE FROM clients_groups WHERE id > 1;"
          "INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (10, 1, 'pc10.example', 0),"
          " (11, 1, 'pc11.example', 0);"
          "INSERT INTO clients (client_id, display_name, os_family, supports_network_isolation) VALUES"
          " (10, 'Front desk', 2, 1), (11, '', NULL, 0);"
          "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'bash'), (2, 'sshd');"
          "INSERT INTO modules (moduleId, mfId, sha1, sha256, safeFlag, ciReputation, processSignType) VALUES"
          " (5, 1, UNHEX('00112233445566778899AABBCCDDEEFF00112233'), NULL, 2, 7, NULL);"
          // The parent's module 6 has no row: its digests are missing.
          "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId, fileId,"
          " cmdLineId, p_last_used) VALUES (200, 42, 5, 10, UTC_TIMESTAMP(), 199, 1, 1, 1, UTC_DATE()),"
          " (199, 41, 6, 10, UTC_TIMESTAMP(), NULL, 1, 2, 1, UTC_DATE());"
          "INSERT INTO rules (id, family_id, name, severity_score, xml) VALUES (1, 1, 'r1', 70, '<rule/>'),"
          " (2, 2, 'r2', 40, '<other/>');"
          "INSERT INTO alarms (id, created, client_id, process_id, rule_id, event_id, resolved) VALUES"
          " (1, UTC_TIMESTAMP(), 10, 200, 2, 900, 0), (2, UTC_TIMESTAMP(), 10, 200, 1, 901, 1),"
          " (3, UTC_TIMESTAMP(), 11, 0, 0, 0, 0)");
    auto access = make();

    std::optional<da::AlarmRemediation> found = access.area<da::IAlarmLookupsData>()->getAlarmRemediationInfo(1);
    ASSERT_TRUE(found);
    // This refers into found, so it describes alarm 1 only until found is assigned again below.
    // From there on the test reads found->info.
    const da::RemediationInfo& info = found->info;
    EXPECT_EQ(info.alarmId, 1);
    EXPECT_EQ(info.event.id, 900);
    EXPECT_EQ(info.computerId, 10);
    EXPECT_EQ(info.computerName, "Front desk");
    // The resolved alarm's score of 70 does not count: 40 is the band 2.
    EXPECT_EQ(info.computerStatus, 2);
    EXPECT_EQ(info.computerOsFamily, machine_data::OsFamily::Linux);
    EXPECT_TRUE(info.supportsNetworkIsolation);
    EXPECT_EQ(info.current.processId, 200);
    EXPECT_EQ(info.current.systemProcessId, 42);
    // The process name follows the process's own fileId, and the module name follows the mfId of
    // module 5. Both lead to file 1 here, so both read bash.
    EXPECT_EQ(info.current.processName, "bash");
    EXPECT_EQ(info.current.moduleId, 5);
    EXPECT_EQ(info.current.moduleName, "bash");
    EXPECT_EQ(info.current.moduleStatus, 2);
    // Stops the test before an empty optional is dereferenced. The last of the twenty digest
    // bytes, index 19, shows that the whole digest arrived.
    ASSERT_TRUE(info.current.moduleSha1.has_value());
    EXPECT_EQ((*info.current.moduleSha1)[19], 0x33);
    EXPECT_FALSE(info.current.moduleSha256.has_value());
    EXPECT_EQ(info.current.moduleRpReputation, 7);
    EXPECT_FALSE(info.current.moduleSignatureType.has_value());
    EXPECT_EQ(info.parent.processId, 199);
    // The parent's name is found through its fileId even though its module has no row, so a
    // missing module must not drop the process from the answer.
    EXPECT_EQ(info.parent.processName, "sshd");
    EXPECT_FALSE(info.parent.moduleSha1.has_value());
    EXPECT_EQ(found->ruleDefinition, "<other/>");

    // No process, no rule, no operating system known.
    found = access.area<da::IAlarmLookupsData>()->getAlarmRemediationInfo(3);
    // Alarm 3 exists, so it has an answer although most of what it points to does not. Computer 11
    // has an empty display name and falls back to its name in clients_groups, and its NULL
    // operating system reads as -1.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->info.computerName, "pc11.example");
    EXPECT_EQ(static_cast<int>(found->info.computerOsFamily), -1);
    EXPECT_EQ(found->info.computerStatus, 0);
    EXPECT_EQ(found->info.current.processId, 0);
    EXPECT_EQ(found->ruleDefinition, "");

    // Only an alarm that is not stored gives an empty optional, which sets it apart from alarm 3
    // with its missing parts.
    EXPECT_FALSE(access.area<da::IAlarmLookupsData>()->getAlarmRemediationInfo(404));
}

}  // namespace

namespace
{

using Scope = da::AlarmFloodCount::Scope;

// Unnamed namespaces in one source file are the same namespace, so DataAccessTest and
// alarmLookupsUuid from the first half can be used below, and a name may not be defined in both
// halves.
constexpr std::int32_t kFloodReadsComputer = 21;
constexpr std::int32_t kFloodReadsOtherComputer = 22;
constexpr std::int32_t kFloodReadsRoot = 1;

utils::TimePoint floodReadsTime(std::int64_t secondsSince1970)
{
    return utils::TimePoint(utils::Ticks(secondsSince1970 * utils::kTicksPerSecond));
}

// The meaning of kindText depends on the kind: the tests below put a threat name, an address or an
// empty text in it.
da::AlarmKindInfo floodReadsKind(std::int32_t type, std::int32_t group, std::int32_t family, std::int64_t kind,
                                 std::u16string text)
{
    da::AlarmKindInfo key;
    key.alarmType = type;
    key.groupId = group;
    key.kindId = family;
    key.kindValue = kind;
    key.kindText = std::move(text);
    return key;
}

// The base set-up runs first, then alarms and mutes are emptied, so the counts and removals below
// see only a test's own rows.
class AlarmFloodReads : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM alarms_muting");
    }

    // An alarm `minutesAgo` before now.
    static void addAlarm(int type, std::int32_t computer, int rule, int family, std::int64_t kind,
                         const std::string& threat, int minutesAgo, const std::string& url = "")
    {
        // The alarm's time is fixed at the insert, as the database's UTC time less the given
        // minutes, so the alarm keeps ageing while the test runs.
        query(fmt::format("INSERT INTO alarms (created, alarm_type, alarm_time, client_id, rule_id, family_id, "
                          "detection_code, threat_name, url) VALUES (UTC_TIMESTAMP(), {}, UTC_TIMESTAMP() - "
                          "INTERVAL {} MINUTE, {}, {}, {}, {}, '{}', '{}')",
                          type, minutesAgo, computer, rule, family, kind, threat, url));
    }

    static void addMute(const da::AlarmKindInfo& key, const std::string& until)
    {
        // The text is narrowed from one UTF-16 unit to one char, which keeps it intact only for
        // ASCII such as Eicar.
        query(fmt::format("INSERT INTO alarms_muting (alarm_type, kind_id, kind_value, kind_text, group_id, "
                          "muted_until) VALUES ({}, {}, {}, '{}', {}, '{}')",
                          key.alarmType, key.kindId, key.kindValue,
                          std::string(key.kindText.begin(), key.kindText.end()), key.groupId, until));
    }
};

// The two scopes of a kind read together answer what two reads answer: no mute, a mute on either scope,
// on both, and mutes of a neighbouring kind that must not be taken for this one.
TEST_F(AlarmFloodReads, MutesOfBothScopesReadTogetherAnswerAsTwoReads)
{
    const auto computerKey = floodReadsKind(2, kFloodReadsComputer, 0, 3, u"Eicar");
    auto globalKey = computerKey;
    globalKey.groupId = kFloodReadsRoot;
    auto otherKind = computerKey;
    otherKind.kindText = u"Eicar2";
    auto otherComputer = computerKey;
    otherComputer.groupId = kFloodReadsOtherComputer;
    addMute(otherKind, "2027-01-01 00:00:00");
    addMute(otherComputer, "2027-01-02 00:00:00");

    auto access = make();
    struct Case
    {
        const char* name;
        const char* computerMute;
        const char* globalMute;
    };
    // The steps run in order and the last one leaves both mutes stored, which the check after the
    // loop builds on.
    for (const Case& step : {Case{"none", nullptr, nullptr}, Case{"computer only", "2026-12-25 10:00:00", nullptr},
                             Case{"both", "2026-12-25 10:00:00", "2026-12-26 11:30:00"}})
    {
        SCOPED_TRACE(step.name);
        query("DELETE FROM alarms_muting WHERE kind_text = 'Eicar' AND group_id IN (1, 21)");
        if (step.computerMute)
            addMute(computerKey, step.computerMute);
        if (step.globalMute)
            addMute(globalKey, step.globalMute);
        // The first answer belongs to the group inside the key and the second to the group passed
        // beside it.
        const auto [own, other] =
            access.area<da::IAlarmFloodData>()->getAlarmsMutingDates(computerKey, kFloodReadsRoot);
        EXPECT_EQ(own, access.area<da::IAlarmFloodData>()->getAlarmsMutingDate(computerKey));
        EXPECT_EQ(other, access.area<da::IAlarmFloodData>()->getAlarmsMutingDate(globalKey));
        EXPECT_EQ(own.has_value(), step.computerMute != nullptr);
        EXPECT_EQ(other.has_value(), step.globalMute != nullptr);
        // Asked from the other side, the same two answers the other way round.
        const auto [fromGlobal, fromComputer] =
            access.area<da::IAlarmFloodData>()->getAlarmsMutingDates(globalKey, kFloodReadsComputer);
        EXPECT_EQ(fromGlobal, other);
        EXPECT_EQ(fromComputer, own);
    }
    // A mute only on the global scope.
    query("DELETE FROM alarms_muting WHERE kind_text = 'Eicar' AND group_id = 21");
    const auto [own, other] = access.area<da::IAlarmFloodData>()->getAlarmsMutingDates(computerKey, kFloodReadsRoot);
    EXPECT_FALSE(own);
    // The date is dereferenced next, so a missing mute has to end the test here.
    ASSERT_TRUE(other);
    const auto fields = da::toUtcTm(*other);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->tm_mday, 26);
    EXPECT_EQ(fields->tm_hour, 11);
}

// Counts asked together answer what each asked alone answers: kinds on a computer and on all, rules, a
// blocked-address kind matched by its site, repeats, every scope mixed, and more counts than a statement
// takes.
TEST_F(AlarmFloodReads, CountsReadTogetherAnswerAsEachReadAlone)
{
    // Rule 6 gets twice the age, so its alarms lie at 2, 10, 40 and 180 minutes, and those of
    // computer 22 are a minute older than their twins on 21. Different ages keep the expected
    // figures from agreeing by chance.
    for (int minutes : {1, 5, 20, 90})
    {
        addAlarm(2, kFloodReadsComputer, 0, 0, 3, "Eicar", minutes);
        addAlarm(2, kFloodReadsOtherComputer, 0, 0, 3, "Eicar", minutes + 1);
        addAlarm(1, kFloodReadsComputer, 5, 50, 0, "", minutes);
        addAlarm(1, kFloodReadsComputer, 6, 50, 0, "", minutes * 2);
        addAlarm(7, kFloodReadsComputer, 0, 0, 2, "", minutes, "https://bad.example/path/" + std::to_string(minutes));
    }
    addAlarm(1, kFloodReadsOtherComputer, 5, 50, 0, "", 2);

    // Kind windows start from this machine's clock while the rows are dated by the database's, so
    // the two must roughly agree. No row lies closer than three minutes to the edge of a window
    // that counts it, which leaves room for a slow run.
    const auto now = floodReadsTime(std::time(nullptr));
    const auto minutesBefore = [&](int minutes) { return now - utils::Ticks(minutes * 60 * utils::kTicksPerSecond); };
    const auto kindCount = [&](Scope scope, const da::AlarmKindInfo& kind, int windowMinutes) {
        da::AlarmFloodCount count;
        count.scope = scope;
        count.kind = kind;
        count.since = minutesBefore(windowMinutes);
        return count;
    };
    // A rule count carries a length in seconds instead of the start time a kind count carries, and
    // names its computer in groupId rather than in the kind.
    const auto ruleCount = [&](std::int32_t rule, std::int32_t computer, std::int64_t seconds) {
        da::AlarmFloodCount count;
        count.scope = Scope::Rule;
        count.ruleId = rule;
        count.groupId = computer;
        count.periodSeconds = seconds;
        return count;
    };
    const auto malware = floodReadsKind(2, kFloodReadsComputer, 0, 3, u"Eicar");
    // This kind is the rule family 50, not one rule, so it takes in the alarms of rules 5 and 6
    // alike.
    const auto ruleKind = floodReadsKind(1, kFloodReadsComputer, 50, 0, u"");
    const auto site = floodReadsKind(7, kFloodReadsComputer, 0, 2, u"https://bad.example");
    // Differs from malware only in its text, so a count that ignored the text would give 2 instead
    // of 0.
    const auto unknown = floodReadsKind(2, kFloodReadsComputer, 0, 3, u"Other");

    std::vector<da::AlarmFloodCount> counts = {
        kindCount(Scope::KindOnGroup, malware, 10),  kindCount(Scope::KindOnAll, malware, 10),
        ruleCount(5, kFloodReadsComputer, 3600),     kindCount(Scope::KindOnGroup, ruleKind, 30),
        kindCount(Scope::KindOnAll, ruleKind, 600),  ruleCount(6, kFloodReadsComputer, 900),
        kindCount(Scope::KindOnGroup, site, 60),     kindCount(Scope::KindOnGroup, unknown, 600),
        ruleCount(5, kFloodReadsOtherComputer, 300), kindCount(Scope::KindOnGroup, malware, 10),
    };
    auto access = make();
    // Sends each count to the single read for its scope and keeps the order asked, so the two
    // lists can be compared entry by entry. For kinds, the flag decides whether the group in the
    // key limits the count.
    const auto alone = [&](const std::vector<da::AlarmFloodCount>& asked) {
        std::vector<std::uint64_t> answers;
        for (const auto& count : asked)
            answers.push_back(count.scope == Scope::Rule
                                  ? access.area<da::IAlarmFloodData>()->getAlarmsCountForGivenPeriodAndRule(
                                        count.ruleId, count.groupId, count.periodSeconds)
                                  : access.area<da::IAlarmFloodData>()->getAlarmsCountForGivenPeriodAndKind(
                                        count.kind, count.scope == Scope::KindOnGroup, count.since));
        return answers;
    };
    // Two figures traced: the fourth, 5, is rule 5 at 1, 5 and 20 minutes plus rule 6 at 2 and 10
    // within half an hour; the fifth, 9, is all eight of those rules' alarms on 21 plus one on 22.
    const std::vector<std::uint64_t> expected = alone(counts);
    // The fixture's own figures, so that a count that reads nothing cannot pass.
    EXPECT_EQ(expected, (std::vector<std::uint64_t>{2, 4, 3, 5, 9, 2, 3, 0, 1, 2}));
    EXPECT_EQ(access.area<da::IAlarmFloodData>()->getAlarmsFloodCounts(counts), expected);

    // One count, and many more than a statement takes, in every order of scopes.
    EXPECT_EQ(access.area<da::IAlarmFloodData>()->getAlarmsFloodCounts({counts[4]}), alone({counts[4]}));
    std::vector<da::AlarmFloodCount> many;
    // Builds fifty entries from the ten counts. Stepping by three and shifting the start each
    // round changes which scopes stand side by side and which entries fall at the edge of a
    // statement.
    for (int round = 0; round < 5; ++round)
        for (std::size_t i = 0; i < counts.size(); ++i)
            many.push_back(counts[(i * 3 + static_cast<std::size_t>(round)) % counts.size()]);
    EXPECT_EQ(access.area<da::IAlarmFloodData>()->getAlarmsFloodCounts(many), alone(many));
    EXPECT_TRUE(access.area<da::IAlarmFloodData>()->getAlarmsFloodCounts({}).empty());
}

// A mute is stored once per kind and scope, read back to the second, and removed only once its end has
// passed.
TEST_F(AlarmFloodReads, MutingDatesAreStoredOncePerKind)
{
    // The two keys differ only in their group, so the checks show that the group is part of what
    // makes a mute unique.
    auto access = make();
    const da::AlarmKindInfo key = floodReadsKind(7, kFloodReadsComputer, 0, 403, u"http://example.com");
    auto global = key;
    global.groupId = kFloodReadsRoot;
    EXPECT_FALSE(access.area<da::IAlarmFloodData>()->getAlarmsMutingDate(key));
    // This is 2030-01-02 03:00:00 UTC. It falls on a whole second, so the value read back can be
    // compared for equality.
    const auto end = std::chrono::time_point_cast<utils::Ticks>(std::chrono::sys_days{std::chrono::year{2030} / 1 / 2} +
                                                                std::chrono::hours(3));
    // The result tells whether a row was added: true at first, false for the same key again, and
    // true for the other scope.
    EXPECT_TRUE(access.area<da::IAlarmFloodData>()->insertAlarmsMutingDate(key, end));
    EXPECT_FALSE(access.area<da::IAlarmFloodData>()->insertAlarmsMutingDate(key, end));
    EXPECT_TRUE(access.area<da::IAlarmFloodData>()->insertAlarmsMutingDate(global, end));
    EXPECT_EQ(access.area<da::IAlarmFloodData>()->getAlarmsMutingDate(key), std::optional<utils::TimePoint>(end));
    // A mute whose end equals the given time is not yet past, so nothing is removed; one second
    // later it is. The result is the number of mutes removed, and only those of the given group
    // count.
    EXPECT_EQ(access.area<da::IAlarmFloodData>()->deleteAlarmsMutingWithPastDate(kFloodReadsComputer, end), 0u);
    EXPECT_EQ(access.area<da::IAlarmFloodData>()->deleteAlarmsMutingWithPastDate(kFloodReadsComputer,
                                                                                 end + std::chrono::seconds(1)),
              1u);
    EXPECT_FALSE(access.area<da::IAlarmFloodData>()->getAlarmsMutingDate(key));
    EXPECT_EQ(access.area<da::IAlarmFloodData>()->getAlarmsMutingDate(global), std::optional<utils::TimePoint>(end))
        << "another scope's mute stays";
}

// What flood prevention loads of the stored rules and exclusions: silent rules by their flag, rule
// versions by their UUIDs, a version's family, the enabled exclusions' bodies and their families.
TEST_F(AlarmFloodReads, RulesAndExclusionsAsFloodPreventionReadsThem)
{
    // Rules 11 and 12 share a UUID and a family, as two versions of one rule. Rule 20 has no
    // family, and exclusion 3 is the only one disabled.
    query("DELETE FROM rules; DELETE FROM exclusions; DELETE FROM exclusions_to_rule;"
          "INSERT INTO rules (id, family_id, guid, name, xml, flags) VALUES "
          "(10, 10, NULL, 'silent', '', 16), (11, 11, 0x0F8FAD5BD9CB469FA16570867728950E, 'named', '', 0),"
          "(12, 11, 0x0F8FAD5BD9CB469FA16570867728950E, 'named v2', '', 0), (13, 13, NULL, 'plain', '', 0),"
          "(14, 14, NULL, 'silent and more', '', 17), (20, NULL, NULL, 'new', '', 0);"
          "INSERT INTO exclusions (id, name, xml, enabled) VALUES "
          "(1, 'a', '<exclusion><definition><process/></definition></exclusion>', 1),"
          "(2, 'b', '<Exclusion />', 1), (3, 'c', '<exclusion/>', 0), (4, 'd', 'not xml', 1);"
          "INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (1, 10), (1, 13), (2, 11), (3, 13);");
    auto access = make();
    const auto flood = access.area<da::IAlarmFloodData>();
    // The flag is tested as a bit, not as the whole value: 17 is 16 + 1, so rule 14 counts as
    // silent just like rule 10 with 16.
    EXPECT_EQ(flood->getSilentRuleIds(), (std::vector<std::int32_t>{10, 14}));

    boost::uuids::uuid named{};
    // These are the sixteen bytes of the hex literal in the insert, in the same order, so no byte
    // swapping is expected between the UUID and the column.
    const std::uint8_t bytes[16] = {0x0F, 0x8F, 0xAD, 0x5B, 0xD9, 0xCB, 0x46, 0x9F,
                                    0xA1, 0x65, 0x70, 0x86, 0x77, 0x28, 0x95, 0x0E};
    std::copy(std::begin(bytes), std::end(bytes), named.begin());
    // Two UUIDs are asked for and two entries come back, but both belong to the first one: it has
    // two versions, and the second UUID has none.
    auto versions = flood->getRuleIdsFamilyIdsByUuids({named, alarmLookupsUuid(9)});
    // Sorted by the test, so the order in which versions are returned is not part of what is
    // checked.
    std::sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) { return a.ruleId < b.ruleId; });
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].ruleId, 11);
    EXPECT_EQ(versions[0].ruleFamilyId, 11);
    EXPECT_EQ(versions[1].ruleId, 12);
    EXPECT_EQ(versions[1].ruleFamilyId, 11);
    EXPECT_TRUE(flood->getRuleIdsFamilyIdsByUuids({alarmLookupsUuid(9)}).empty());
    EXPECT_TRUE(flood->getRuleIdsFamilyIdsByUuids({}).empty());

    // A rule without a family and a rule that is not stored both give an empty optional, so a
    // caller cannot tell them apart by this call.
    EXPECT_EQ(flood->getRuleFamilyIdFromRuleId(12), std::optional<std::int32_t>(11));
    EXPECT_FALSE(flood->getRuleFamilyIdFromRuleId(20)) << "a version without a family";
    EXPECT_FALSE(flood->getRuleFamilyIdFromRuleId(99)) << "a rule not stored";

    // Bodies are handed over as stored, without being parsed, so the text that is not XML comes
    // back too. Here the order by id is part of the check.
    EXPECT_EQ(
        flood->getEnabledExclusionsBody(),
        (std::vector<std::pair<std::int32_t, std::string>>{
            {1, "<exclusion><definition><process/></definition></exclusion>"}, {2, "<Exclusion />"}, {4, "not xml"}}));
    // Exclusion 1 is tied to families 10 and 13. An exclusion without any tie gives an empty list.
    auto families = flood->getExclusionRuleFamilyIds(1);
    std::sort(families.begin(), families.end());
    EXPECT_EQ(families, (std::vector<std::int32_t>{10, 13}));
    EXPECT_TRUE(flood->getExclusionRuleFamilyIds(5).empty());
}

}  // namespace
