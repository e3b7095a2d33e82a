/*
 * Checks the query that collects, for the alarms of one rule, the values from which exclusions can
 * be proposed. The fixture fills the database with three alarms and the processes, modules and
 * events they refer to, then the tests ask for records by operation type, time span, computer
 * groups and sample limit. A record is a fixed row of text positions: 0 to 10 describe the acting
 * process, and each operation type fills its own further range. Comparing positions together with
 * values therefore catches a value that lands in the wrong place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/AlarmExclusionProperties.h"
#include "db/access/IAlarmExclusionPropertiesData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// Gives each test the same rows. Alarm 1 carries a second process, a module and an event at once,
// so this one alarm can serve the four operation types tested; alarm 2 has none of these, and
// alarm 3 belongs to another rule and must not appear.
class AlarmExclusionPropertiesData : public DataAccessTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, since the statements below need the database access it
        // prepares.
        DataAccessTest::SetUp();
        // The old rows are deleted so that the fixed ids can be inserted again. Modules 1 and 2
        // each lack one of the two hashes, which tests how a missing hash is shown. Only process
        // 101 is listed as compromised, so the flags of 101 and 102 must differ. Event 900 stands
        // in both event tables, which lets alarm 1 answer for WMI queries and for process access.
        // The four backslashes in the directory name shrink to two in C++ and to one in SQL.
        query(
            "DELETE FROM alarms; DELETE FROM processes; DELETE FROM files; DELETE FROM directories;"
            "DELETE FROM modules; DELETE FROM process_owners; DELETE FROM processes_command_lines;"
            "DELETE FROM processes_compromised; DELETE FROM events_wmi_query; DELETE FROM wmi_strings;"
            "DELETE FROM events_process_access; DELETE FROM module_paths; DELETE FROM modules_file;"
            "DELETE FROM modules_directory;"
            "INSERT INTO modules (moduleId, sha1, sha256, processSignerName, processSignType, ciAge, ciVolume,"
            " ciReputation) VALUES (1, NULL, UNHEX(REPEAT('CD', 32)), 'Maker', 60, NULL, NULL, NULL),"
            " (2, UNHEX(REPEAT('EF', 20)), NULL, 'Maker', 61, NULL, NULL, NULL),"
            " (3, UNHEX(REPEAT('12', 20)), NULL, 'Lib Maker', 30, 5, 900, 77);"
            "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'evil.dll'), (11, 'powershell.exe'), (12, 'lsass.exe');"
            "INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'temp'), (11, 'system32\\\\windowspowershell'),"
            " (12, 'system32');"
            "INSERT INTO module_paths (moduleId, mdId, mfId, mountPoint) VALUES (3, 1, 1, 2);"
            "INSERT INTO process_owners (ownerId, clientId, username) VALUES (1, 10, 'alice');"
            "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
            " (1, UNHEX(REPEAT('01', 32)), 'powershell -enc x'), (2, UNHEX(REPEAT('02', 32)), 'lsass');"
            "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, ownerId, fileId, dirId,"
            " cmdLineId, integrityLevel, p_last_used) VALUES"
            " (101, 300, 1, 10, UTC_TIMESTAMP(), 1, 11, 11, 1, 3, UTC_DATE()),"
            " (102, 600, 2, 10, UTC_TIMESTAMP(), 1, 12, 12, 2, 4, UTC_DATE());"
            "INSERT INTO processes_compromised (processId, ruleId, created) VALUES (101, 5, UTC_TIMESTAMP());"
            "INSERT INTO wmi_strings (stringId, stringValue) VALUES (1, 'SELECT * FROM Win32_Process'), (2, 'ws1');"
            "INSERT INTO events_wmi_query (eventId, timestamp, queryId, isLocal, clientMachineId, clientProcessId)"
            " VALUES (900, UTC_TIMESTAMP(), 1, 0, 2, 102);"
            "INSERT INTO events_process_access (eventId, timestamp, access) VALUES (900, UTC_TIMESTAMP(), 4112);"
            // Rule 5: a recent alarm on computer 10 and one on computer 11 a day ago; rule 6 elsewhere.
            "INSERT INTO alarms (id, created, rule_id, client_id, alarm_time, process_id, target_process_id,"
            " module_id, event_id) VALUES"
            " (1, UTC_TIMESTAMP(), 5, 10, UTC_TIMESTAMP() - INTERVAL 10 SECOND, 101, 102, 3, 900),"
            " (2, UTC_TIMESTAMP(), 5, 11, UTC_TIMESTAMP() - INTERVAL 1 DAY, 101, -1, 0, 0),"
            " (3, UTC_TIMESTAMP(), 6, 10, UTC_TIMESTAMP(), 101, -1, 0, 0)");
    }

    std::vector<da::AlarmExclusionProperties> lastHour(std::uint8_t operationType,
                                                       const std::vector<std::int32_t>& groups = {})
    {
        // Asks for rule 5 over the past hour with at most 10 samples. Alarm 1, ten seconds old,
        // falls inside; alarm 2, a day old, does not. An empty group list sets no restriction.
        std::vector<da::AlarmExclusionProperties> out;
        make().area<da::IAlarmExclusionPropertiesData>()->getAlarmExclusionPropertiesForGivenDurationAndGroups(
            operationType, 5, std::chrono::hours(1), 10, groups, &out);
        return out;
    }

    // The positions that are not empty, and the values at them.
    static std::vector<std::pair<std::size_t, std::string>> filled(const da::AlarmExclusionProperties& record)
    {
        // Going up by index leaves the pairs sorted, which the expected lists have to match.
        std::vector<std::pair<std::size_t, std::string>> out;
        for (std::size_t i = 0; i < record.values.size(); ++i)
            if (!record.values[i].empty())
                out.emplace_back(i, record.values[i]);
        return out;
    }
};

using Filled = std::vector<std::pair<std::size_t, std::string>>;

TEST_F(AlarmExclusionPropertiesData, EachOperationTypeFillsItsOwnValues)
{
    // A hash that is NULL in the database is expected as zeros in its full hex length, 40 digits
    // for SHA-1 and 64 for SHA-256, not as an empty text.
    const std::string noSha1(40, '0');
    const std::string noSha256(64, '0');
    // These repeat the fixture's hash bytes as lower-case hex: 32 times "cd" for the SHA-256 of
    // module 1, 20 times "ef" and "12" for the SHA-1 of modules 2 and 3.
    std::string cd, ef, twelve;
    for (int i = 0; i < 32; ++i)
        cd += "cd";
    for (int i = 0; i < 20; ++i)
    {
        ef += "ef";
        twelve += "12";
    }
    // Process 101 as the acting process, the same for each operation type. Position 7 is "1"
    // because of its row in processes_compromised; 8 and 9 are its system pid and integrity level.
    const Filled common{{0, "powershell.exe"},
                        {1, "system32\\windowspowershell"},
                        {2, "powershell -enc x"},
                        {3, "Maker"},
                        {4, "60"},
                        {5, noSha1},
                        {6, cd},
                        {7, "1"},
                        {8, "300"},
                        {9, "3"},
                        {10, "alice"}};
    // Adds one type's own values to the common ones and sorts by position, the order in which
    // filled returns them.
    const auto with = [&](Filled extra) {
        Filled all = common;
        all.insert(all.end(), extra.begin(), extra.end());
        std::sort(all.begin(), all.end());
        return all;
    };

    struct Case
    {
        std::uint8_t operationType;
        Filled expected;
    };
    // The ranges follow each other without overlap: 11 to 18 for type 0, 19 to 28 for type 27, 29
    // to 37 for type 28 and 38 to 46 for type 13. The first three describe process 102, whose
    // compromised flag is "0", with the query text and machine or the access mask in front; the
    // last describes module 3. Since positions outside a type's range must be empty, a value
    // leaking from another type fails the comparison.
    const std::vector<Case> cases{
        {0, with({{11, "lsass.exe"},
                  {12, "system32"},
                  {13, "lsass"},
                  {14, "Maker"},
                  {15, "61"},
                  {16, ef},
                  {17, noSha256},
                  {18, "0"}})},
        {27, with({{19, "SELECT * FROM Win32_Process"},
                   {20, "ws1"},
                   {21, "lsass.exe"},
                   {22, "system32"},
                   {23, "lsass"},
                   {24, "Maker"},
                   {25, "61"},
                   {26, ef},
                   {27, noSha256},
                   {28, "0"}})},
        {28, with({{29, "4112"},
                   {30, "lsass.exe"},
                   {31, "system32"},
                   {32, "lsass"},
                   {33, "Maker"},
                   {34, "61"},
                   {35, ef},
                   {36, noSha256},
                   {37, "0"}})},
        {13, with({{38, "evil.dll"},
                   {39, "temp"},
                   {40, "Lib Maker"},
                   {41, "30"},
                   {42, twelve},
                   {43, noSha256},
                   {44, "5"},
                   {45, "900"},
                   {46, "77"}})},
    };
    for (const auto& c : cases)
    {
        // Names the operation type in a failure message. The cast is needed because an 8-bit
        // number would be printed as a character.
        SCOPED_TRACE(static_cast<int>(c.operationType));
        const auto records = lastHour(c.operationType);
        // Stops the test unless there is exactly one record, which also keeps the index below
        // valid.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].alarmId, 1);
        EXPECT_EQ(filled(records[0]), c.expected);
    }
}

TEST_F(AlarmExclusionPropertiesData, GroupsAndPeriodsChooseTheAlarmsAndTheListIsAppendedTo)
{
    // One matching group is enough: 10 finds alarm 1 although 4 matches nothing. Group 11 has only
    // the day-old alarm, which lies outside the hour.
    EXPECT_TRUE(lastHour(0, {4, 10}).size() == 1);
    EXPECT_TRUE(lastHour(0, {11}).empty());

    auto access = make();
    // Taken once so that the periods below share one reference point. They end a minute later,
    // which leaves room for a database clock slightly ahead of this one.
    const auto now = utils::nowTicks();
    std::vector<da::AlarmExclusionProperties> out;
    // Two days back to now: both alarms of rule 5, newest first.
    EXPECT_TRUE(access.area<da::IAlarmExclusionPropertiesData>()->getAlarmExclusionPropertiesForGivenPeriodAndGroups(
        0, 5, now - std::chrono::hours(48), now + std::chrono::minutes(1), 10, {}, &out));
    ASSERT_EQ(out.size(), 2u);
    // Alarm 2 comes first although its alarm_time is a day earlier, so the order does not follow
    // that column.
    EXPECT_EQ(out[0].alarmId, 2);
    EXPECT_EQ(out[1].alarmId, 1);
    // The alarm on computer 11 has no second process: its values stay empty but the flag reads "0".
    EXPECT_EQ(out[0].values[11], "");
    EXPECT_EQ(out[0].values[18], "0");

    // The sample limit bounds the rows; earlier records stay and make the answer true.
    EXPECT_TRUE(access.area<da::IAlarmExclusionPropertiesData>()->getAlarmExclusionPropertiesForGivenPeriodAndGroups(
        0, 5, now - std::chrono::hours(48), now + std::chrono::minutes(1), 1, {11}, &out));
    // The two records from before plus alarm 2 once more: results are appended, and a repeated
    // alarm is not filtered out.
    EXPECT_EQ(out.size(), 3u);
    EXPECT_TRUE(access.area<da::IAlarmExclusionPropertiesData>()->getAlarmExclusionPropertiesForGivenPeriodAndGroups(
        0, 5, now - std::chrono::hours(2), now + std::chrono::minutes(1), 10, {11}, &out));
    // Alarm 2 is older than two hours, so nothing is added. The call still returned true because
    // the list already held three records.
    EXPECT_EQ(out.size(), 3u);

    // The same search with an empty list returns false. The result therefore tells whether the
    // list holds anything afterwards, not whether this call found something.
    std::vector<da::AlarmExclusionProperties> none;
    EXPECT_FALSE(access.area<da::IAlarmExclusionPropertiesData>()->getAlarmExclusionPropertiesForGivenPeriodAndGroups(
        0, 5, now - std::chrono::hours(2), now + std::chrono::minutes(1), 10, {11}, &none));
    // A time before 1970 has no calendar form: it matches nothing rather than failing.
    EXPECT_FALSE(access.area<da::IAlarmExclusionPropertiesData>()->getAlarmExclusionPropertiesForGivenPeriodAndGroups(
        0, 5, utils::TimePoint(utils::Ticks(-utils::kTicksPerDay)), now, 10, {}, &none));
}

}  // namespace
