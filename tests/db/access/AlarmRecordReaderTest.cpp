/*
 * Checks how da::readAlarmHeadColumns and da::readAlarmTailColumns turn one result row into a
 * da::Alarm, and tests the helpers that pick a severity band and a Mach-O signer. Most reader
 * tests build a SELECT made purely of literals, starting from sampleColumns and replacing a few
 * positions, so a column's index alone decides which field it reaches. The last test stores real
 * rows and runs the GET_ALARM statement through the same two readers, which ties the statement's
 * column order to the order the readers expect. A column added or moved therefore has to change in
 * the statement, the readers and the sample row together.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/AlarmRecordReader.h"
#include "tests/db/access/DataAccessFixture.h"

namespace alarm_record_reader_test
{

using datest::DataAccessTest;

// One row of the alarm detail columns as literals; a test replaces the columns it is about.
std::vector<std::string> sampleColumns()
{
    // The 126 entries stand for column indexes 0 to 125. They are SQL expressions, not values:
    // text carries its own quotes and NULL is written bare. A position not set below selects the
    // number 0.
    std::vector<std::string> c(126, "0");
    c[0] = "UNHEX('0FA1B2C3D4E54F608A7B9C0D1E2F3A4B')";
    c[1] = "77";
    c[2] = "1";
    // A score of 85 lies in the 70 to 100 band, so the alarm's severity comes out as 3.
    c[5] = "85";
    c[6] = "1";
    c[7] = "2";
    c[8] = "40";
    c[9] = "41";
    c[10] = "UNHEX('11111111222233334444555555555555')";
    c[11] = "'Shell from office'";
    c[12] = "UNHEX('21111111222233334444555555555555')";
    c[13] = "NULL";
    c[14] = "'2024-01-02 03:04:05'";
    c[15] = "'2024-01-02 03:04:06'";
    c[16] = "6000";
    c[17] = "'winword.exe'";
    c[19] = "'2023-12-31 23:59:59'";
    c[20] = "NULL";
    c[22] = "9000000001";
    c[26] = "'winword.exe'";
    c[27] = "NULL";
    // Kind for the path in the next column. The process, child and parent paths get the kinds 3, 4
    // and 5, so a path paired with the wrong kind shows up in the rendered text.
    c[28] = "3";
    // The backslash is escaped twice, once for C++ and once for the SQL literal. Four in the
    // source become two in the statement and one in the value read back.
    c[29] = "'office\\\\winword.exe'";
    c[30] = "4";
    c[31] = "'cmd.exe'";
    c[32] = "5";
    // An empty path still goes through the renderer, which is why the parent path is expected as
    // "<5>" and not as empty text.
    c[33] = "''";
    c[34] = "12";
    c[36] = "11";
    c[37] = "NULL";
    c[38] = "'pc1'";
    c[40] = "'2024-02-01 00:00:00'";
    c[41] = "'2024-02-01 00:00:01'";
    c[44] = "NULL";
    c[46] = "40";
    c[50] = "0";
    c[52] = "UNHEX('A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3')";
    c[53] = "UNHEX('101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F')";
    c[64] = "'10.0.0.1'";
    // The highest port number, which a signed 16-bit field could not hold. Column 67 is one lower,
    // so that swapped source and destination ports would fail the test.
    c[65] = "65535";
    c[67] = "65534";
    c[71] = "NULL";
    c[72] = "7";
    c[74] = "NULL";
    c[75] = "NULL";
    // Above 4294967295, so an event id cut to 32 bits would not compare equal.
    c[76] = "9000000000";
    c[77] = "'Module Signer'";
    c[78] = "NULL";
    c[79] = "256";  // PE
    c[80] = "'Mach-O description'";
    // Columns 80 and 81 hold different descriptions, so the test can tell which one the module
    // type selected.
    c[81] = "'PE description'";
    for (int i = 82; i <= 86; ++i)
        c[i] = "NULL";
    c[87] = "NULL";
    c[88] = "NULL";
    // A raised flag in front of a real 20-byte digest in column 92: the flag, and not a NULL
    // digest, is what must keep the field empty.
    c[91] = "1";
    c[92] = "UNHEX('A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3')";
    c[93] = "NULL";
    c[94] = "NULL";
    c[95] = "NULL";
    c[96] = "NULL";
    c[97] = "NULL";
    c[98] = "NULL";
    // The address is packed into an integer with its first byte lowest, so 0x010203040506 reads as
    // 06-05-04-03-02-01. The cast makes the literal an unsigned 64-bit column.
    c[102] = "CAST(1108152157446 AS UNSIGNED)";  // 0x010203040506
    c[103] = "NULL";
    // The same number as the source address, but column 105 decides whether and how wide it is
    // read: NULL there gives no ARP address, 1 gives eight bytes.
    c[104] = "CAST(1108152157446 AS UNSIGNED)";
    c[105] = "NULL";
    c[106] = "'Office started a shell'";
    c[111] = "NULL";
    c[114] = "NULL";
    c[115] = "3";
    c[116] = "NULL";
    c[117] = "NULL";
    c[118] = "'alice'";
    c[119] = "NULL";
    c[120] = "'[{\"name\": \"x\", \"localizedName\": null}]'";
    c[121] = "'winword.exe /x'";
    c[124] = "NULL";
    // The parent's risk increase is set while the process's own in column 124 is NULL, so a swap
    // of the two would be noticed.
    c[125] = "4";
    return c;
}

// Fixture that feeds a made-up row to the two readers over a live connection, so values arrive
// with the types the server and driver give them.
class AlarmRecordReader : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // Taken after the base SetUp, which has to prepare the fixture before the test uses its
        // connections.
        connection = connections.getConnection(1);
    }

    // Reads the sample row with the overrides into the alarm, through both column ranges.
    void read(da::Alarm& alarm, const std::map<int, std::string>& overrides = {})
    {
        // A fresh copy for each call, so overrides do not leak into the next read. Override keys
        // must lie between 0 and 125, because they index this vector directly.
        std::vector<std::string> columns = sampleColumns();
        for (const auto& [column, value] : overrides)
            columns[column] = value;
        // The select list is joined in index order, which makes the position in the vector equal
        // to the column index the readers ask for.
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < columns.size(); ++i)
            sql += (i == 0 ? "" : ", ") + columns[i];
        auto rows = connection->createStatement()->executeQuery(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
        // ASSERT_TRUE needs a function returning void, and a failure here leaves read alone: the
        // calling test goes on with the alarm as it stood.
        ASSERT_TRUE(rows && rows->next());
        // Both readers work on the same current row, so there must be no next() between them. The
        // head range alone contains paths and takes the renderer.
        da::readAlarmHeadColumns(*rows, alarm, renderer);
        da::readAlarmTailColumns(*rows, alarm);
    }

    std::shared_ptr<dbc::Connection> connection;
    // Writes its two arguments into the result, so an expected path proves both the kind and the
    // text: kind 4 with cmd.exe becomes "<4>cmd.exe".
    da::AlarmPathRenderer renderer = [](std::uint32_t kind, const std::string& path) {
        return "<" + std::to_string(kind) + ">" + path;
    };
};

TEST(AlarmSeverity, ScoresFallIntoThreeBands)
{
    // Both sides of each band edge: 0 and 1, 39 and 40, 69 and 70, 100 and 101. Scores outside 1
    // to 100, negative ones included, fall to severity 0.
    const std::pair<int, int> cases[] = {{0, 0},  {-5, 0}, {1, 1},   {39, 1}, {40, 2},
                                         {69, 2}, {70, 3}, {100, 3}, {101, 0}};
    for (const auto& [score, severity] : cases)
        EXPECT_EQ(da::scoreToSeverity(score), severity) << score;
}

TEST(AlarmSeverity, MachoSignerIsChosenAmongTheCertificateNames)
{
    // Two entries contain "Acme Ltd", at indexes 1 and 3, so the order of the search matters.
    const std::array<std::string, 5> names = {"Apple Root CA", "Developer ID Application: Acme Ltd (AB12)", "",
                                              "Acme Ltd Intermediate", ""};
    // Index 1 matches first, and the result is what follows the colon of "Developer ID
    // Application:". The space after the colon stays, hence the leading blank in the expected
    // text.
    EXPECT_EQ(da::chooseMachoSigner("Acme Ltd", names), " Acme Ltd (AB12)");
    // Without a signer name to look for, the first certificate name is the answer.
    EXPECT_EQ(da::chooseMachoSigner("", names), "Apple Root CA");
    // No certificate name contains it, so the signer name itself comes back.
    EXPECT_EQ(da::chooseMachoSigner("Other Corp", names), "Other Corp");
    // A match without the "Developer ID Application:" prefix is returned whole, not just the part
    // that matched.
    EXPECT_EQ(da::chooseMachoSigner("Intermediate", names), "Acme Ltd Intermediate");
}

TEST_F(AlarmRecordReader, ReadsTheColumnsIntoTheirFields)
{
    da::Alarm alarm;
    read(alarm);
    EXPECT_EQ(alarm.uuid, boost::uuids::string_generator()("0fa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b"));
    EXPECT_EQ(alarm.id, 77);
    EXPECT_EQ(alarm.severityScore, 85);
    EXPECT_EQ(alarm.severity, 3);
    EXPECT_TRUE(alarm.resolved);
    EXPECT_EQ(alarm.resolutionType, 2);
    EXPECT_EQ(alarm.ruleId, 40);
    EXPECT_EQ(alarm.ruleFamilyId, 41);
    EXPECT_EQ(alarm.ruleName, "Shell from office");
    EXPECT_FALSE(alarm.ruleCloudId.ruleUuid.is_nil());
    // A NULL UUID column reads as the nil UUID, since this field is no optional.
    EXPECT_TRUE(alarm.ruleCloudId.definitionUuid.is_nil());
    // struct tm counts years from 1900, so 2024 is 124.
    EXPECT_EQ(alarm.creationTime.tm_year, 124);
    EXPECT_EQ(alarm.creationTime.tm_sec, 5);
    ASSERT_TRUE(alarm.moduleFirstSeenLocally.has_value());
    EXPECT_EQ(alarm.moduleFirstSeenLocally->tm_hour, 23);
    EXPECT_FALSE(alarm.moduleLastExecutedLocally.has_value());
    EXPECT_EQ(alarm.processPath, "<3>office\\winword.exe");
    EXPECT_EQ(alarm.childPath, "<4>cmd.exe");
    EXPECT_EQ(alarm.parentProcessPath, "<5>");
    EXPECT_EQ(alarm.userInfo.userId, 12);
    EXPECT_TRUE(alarm.computerUuid.is_nil());
    EXPECT_EQ(static_cast<int>(alarm.computerOsFamily), -1);
    EXPECT_EQ(alarm.computerStatusScore, 40);
    // The computer's score of 40 gives 2, the same band scoreToSeverity gives an alarm scoring 40.
    EXPECT_EQ(alarm.computerStatus, 2);
    ASSERT_TRUE(alarm.moduleSha1.has_value());
    EXPECT_EQ((*alarm.moduleSha1)[0], 0xA0);
    ASSERT_TRUE(alarm.moduleSha256.has_value());
    // The last of the 32 bytes, which shows that the digest was copied to its full length.
    EXPECT_EQ((*alarm.moduleSha256)[31], 0x2F);
    EXPECT_FALSE(alarm.childModuleSha1.has_value());  // its digests are flagged missing
    EXPECT_EQ(alarm.srcPort, 65535);
    EXPECT_EQ(alarm.dstPort, 65534u);
    EXPECT_FALSE(alarm.moduleRpReputation.has_value());
    EXPECT_EQ(alarm.moduleRpPopularity, 7);
    EXPECT_EQ(alarm.event.id, 9000000000);
    EXPECT_TRUE(alarm.isModulePe);
    EXPECT_FALSE(alarm.isModuleMacho);
    EXPECT_EQ(alarm.moduleSigner, "Module Signer");
    // Column 81 supplies the description of a PE module, and column 80 with the Mach-O text is
    // ignored.
    EXPECT_EQ(alarm.fileDescription, "PE description");
    EXPECT_EQ(alarm.srcMac, "06-05-04-03-02-01");
    EXPECT_FALSE(alarm.dstMac.has_value());
    EXPECT_FALSE(alarm.arpMac.has_value());  // its width flag is NULL
    EXPECT_EQ(alarm.alarmDescription, "Office started a shell");
    EXPECT_FALSE(alarm.scannerId.has_value());
    EXPECT_FALSE(alarm.blockedHash.has_value());
    EXPECT_EQ(alarm.executedRuleActions, 3);
    EXPECT_EQ(alarm.changedBy, "alice");
    ASSERT_EQ(alarm.tags.size(), 1u);
    EXPECT_EQ(alarm.tags[0].name, "x");
    EXPECT_EQ(alarm.processCommandLine, "winword.exe /x");
    EXPECT_FALSE(alarm.riskScoreIncreaseForProcess.has_value());
    EXPECT_EQ(alarm.riskScoreIncreaseForParentProcess, 4u);
}

TEST_F(AlarmRecordReader, FlagsAndNullsLeaveFieldsAsTheyWere)
{
    da::Alarm alarm;
    // The first byte is 9 and the rest are 0, which differs from the digest in the row. The fields
    // seeded here show afterwards whether the reader wrote to them.
    const da::Alarm::Sha1Digest kept{9};
    alarm.moduleSha1 = kept;
    alarm.srcMac = "kept";
    alarm.fileDescription = "kept";
    alarm.childUuid = boost::uuids::string_generator()("31111111-2222-3333-4444-555555555555");
    alarm.isInspected = true;
    // Module digests flagged missing, no MAC column, a module that is neither PE nor Mach-O, a path that
    // is not UTF-8, an 8-byte ARP address, and a scanner and blocked-hash value present.
    read(alarm, {{50, "1"},
                 {102, "NULL"},
                 {79, "1024"},
                 {29, "UNHEX('C328')"},
                 {105, "1"},
                 {111, "CAST(4294967297 AS UNSIGNED)"},
                 {114, "2"},
                 {0, "NULL"},
                 {5, "101"}});
    // The raised flag leaves both digests alone: SHA-1 keeps its seeded value, and SHA-256, which
    // had none, stays empty although the row holds one.
    EXPECT_EQ(alarm.moduleSha1, kept);
    EXPECT_FALSE(alarm.moduleSha256.has_value());
    EXPECT_EQ(alarm.srcMac, "kept");
    EXPECT_TRUE(alarm.isModuleElf);
    // Neither description column applies to an ELF module, so the reader does not touch the field.
    EXPECT_EQ(alarm.fileDescription, "kept");
    // 0xC3 starts a two-byte UTF-8 sequence, but 0x28 cannot continue one. The path then counts as
    // empty text and is still rendered with its kind.
    EXPECT_EQ(alarm.processPath, "<3>");
    ASSERT_TRUE(alarm.arpMac.has_value());
    // The same number as before spread over eight bytes, low byte first. Its two highest bytes are
    // zero and come last.
    EXPECT_EQ(alarm.arpMac, "06-05-04-03-02-01-00-00");
    // The column holds 4294967297, which is 2^32 + 1, so 1 remains.
    EXPECT_EQ(alarm.scannerId, 1u);  // kept in 32 bits
    // The column holds 2: a value other than 0 counts as true.
    EXPECT_EQ(alarm.blockedHash, true);
    EXPECT_TRUE(alarm.uuid.is_nil());
    // The score of 101 lies past the top band and gives 0, not 3.
    EXPECT_EQ(alarm.severity, 0);
    // The two values no column fills are reset by the reader.
    EXPECT_TRUE(alarm.childUuid.is_nil());
    EXPECT_FALSE(alarm.isInspected);
}

TEST_F(AlarmRecordReader, MachoModulesTakeSignerAndDescriptionFromTheCertificateColumns)
{
    da::Alarm alarm;
    read(alarm, {{79, "512"},
                 {81, "'Acme Ltd'"},
                 {82, "'Apple Root CA'"},
                 {83, "'Developer ID Application: Acme Ltd (AB12)'"},
                 {80, "NULL"}});
    EXPECT_TRUE(alarm.isModuleMacho);
    // For a Mach-O module, column 81 holds the signer name to search for, not a description. 'Acme
    // Ltd' is found in column 83, the second certificate name, and loses its prefix.
    EXPECT_EQ(alarm.moduleSigner, " Acme Ltd (AB12)");
    // The Mach-O description in column 80 is NULL. The text in column 81 must not take its place.
    EXPECT_FALSE(alarm.fileDescription.has_value());

    // The trailing underscore is needed because unsigned is a keyword.
    da::Alarm unsigned_;
    read(unsigned_, {{79, "512"}, {81, "NULL"}, {82, "NULL"}, {83, "'Second'"}});
    // No signer name: the first certificate name, NULL counting as empty text.
    EXPECT_EQ(unsigned_.moduleSigner, "");
    EXPECT_EQ(unsigned_.fileDescription, "Mach-O description");
}

}  // namespace alarm_record_reader_test

namespace alarm_record_reader_test
{

// The detail statement over stored rows, read by the reader: the alarm's process with its parent and
// child, their module, computer and group, the rule's localized name, tags and risk scores.
TEST_F(AlarmRecordReader, DetailStatementJoinsTheAlarmsStoredNeighbours)
{
    // Old rows go first, because leftovers would change the occurrence counts; group 1 stays as
    // the parent of group 10. Process 9000000001 (bash) has the parent 9000000000 (sshd), and both
    // ids exceed 32 bits. Alarm 78 repeats the rule and process of alarm 77 and is resolved, which
    // gives the expected two occurrences with one resolved.
    query("DELETE FROM alarms; DELETE FROM processes; DELETE FROM clients; DELETE FROM clients_groups WHERE id <> 1;"
          "DELETE FROM modules; DELETE FROM modules_file; DELETE FROM modules_directory;"
          "DELETE FROM processes_command_lines; DELETE FROM rule_localization; DELETE FROM object_tags;"
          "DELETE FROM tags; DELETE FROM alarm_risk_scores;"
          "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES (10, 1, 'Sales', NULL, 1),"
          " (11, 10, 'pc1', UNHEX('A1000000000000000000000000000001'), 0);"
          "INSERT INTO clients (client_id, os_family, agent_version) VALUES (11, 2, '3.1');"
          "INSERT INTO modules_file (mfId, mfName) VALUES (5, 'bash'), (2, 'sshd');"
          "INSERT INTO modules (moduleId, mfId, sha1, sha256, module_type_flags) VALUES"
          " (6000, 5, UNHEX('A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3'), NULL, 1024);"
          "INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'usr/bin/');"
          "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
          " (1, UNHEX(SHA2('bash -i', 256)), 'bash -i');"
          "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, processId,"
          " fileId, dirId, mountPoint, parentId) VALUES"
          " (40, 6000, 11, NOW(), 3, 1, CURDATE(), 9000000001, 5, 1, 7, 9000000000),"
          " (30, 6000, 11, NOW(), 3, 1, CURDATE(), 9000000000, 2, 1, 7, NULL);"
          "INSERT INTO alarms (id, created, client_id, process_id, module_id, severity, rule_id, rule_uuid,"
          " rule_name, event_id, source_mac) VALUES"
          " (77, '2024-01-02 03:04:05', 11, 9000000001, 6000, 45, 40, UNHEX('11111111222233334444555555555555'),"
          " 'Stored name', 9000000123, NULL),"
          " (78, NOW(), 11, 9000000001, 6000, 10, 40, NULL, NULL, 0, NULL);"
          "UPDATE alarms SET resolved = 1 WHERE id = 78;"
          "UPDATE alarms SET priority = 2 WHERE id = 77;"
          "INSERT INTO rule_localization (rule_guid, part, language, text) VALUES"
          " (UNHEX('11111111222233334444555555555555'), 4, 2, 'Lokalisiert'),"
          " (UNHEX('11111111222233334444555555555555'), 0, 2, 'Beschreibung');"
          "INSERT INTO tags (id, name) VALUES (1, 'triage');"
          "INSERT INTO object_tags (tag_id, object_id, object_type) VALUES (1, 77, 1);"
          "INSERT INTO alarm_risk_scores (alarm_id, process_id, score_increase, action_flag) VALUES"
          " (77, 9000000001, 5, 0), (77, 9000000000, 2, 0)");

    auto prepared = connection->prepareStatement(catalogue.formatStatement(dbc::sqlStatement<"GET_ALARM">(), 1));
    // Matches the language of the two rule_localization rows. Parameter indexes start at 0: the
    // language goes to 0, 2 and 3, and the alarm id to 1 and 4.
    const std::int32_t language = 2;
    for (const std::uint32_t index : {0u, 2u, 3u})
        prepared->setInt32(index, language);
    prepared->setInt32(1, 77);
    prepared->setInt32(4, 77);
    auto rows = prepared->executeQuery();
    ASSERT_TRUE(rows && rows->next());
    da::Alarm alarm;
    da::readAlarmHeadColumns(*rows, alarm, renderer);
    da::readAlarmTailColumns(*rows, alarm);
    // Exactly one row: the two localization parts and the two risk scores must not multiply the
    // alarm in the joins.
    EXPECT_FALSE(rows->next());

    EXPECT_EQ(alarm.id, 77);
    EXPECT_EQ(alarm.priority, 2);
    EXPECT_EQ(alarm.severity, 2);
    // Part 4 of the translation wins over the 'Stored name' kept with the alarm.
    EXPECT_EQ(alarm.ruleName, "Lokalisiert");
    // The translation's name and description are two parts of it: neither stands in for the other.
    EXPECT_EQ(alarm.alarmDescription, "Beschreibung");
    EXPECT_EQ(alarm.creationTime.tm_hour, 3);
    EXPECT_EQ(alarm.moduleName, "bash");
    EXPECT_EQ(alarm.processName, "bash");
    // The kind is the process's mount point 7, and the text is the directory name followed by the
    // file name.
    EXPECT_EQ(alarm.processPath, "<7>usr/bin/bash");
    // Both processes use module 6000, whose file is bash. The parent still shows sshd, so the path
    // follows the file of the process and not that of its module.
    EXPECT_EQ(alarm.parentProcessPath, "<7>usr/bin/sshd");
    EXPECT_EQ(alarm.parentProcessId, 9000000000);
    EXPECT_EQ(alarm.systemProcessId, 40);
    EXPECT_EQ(alarm.userInfo.userId, 3);
    EXPECT_EQ(alarm.computerName, "pc1");
    // The computer is node 11 of the group tree, and its parent is node 10.
    EXPECT_EQ(alarm.computerParentGroupName, "Sales");
    EXPECT_FALSE(alarm.computerUuid.is_nil());
    EXPECT_EQ(static_cast<int>(alarm.computerOsFamily), 2);
    EXPECT_EQ(alarm.computerAgentVersion, "3.1");
    EXPECT_TRUE(alarm.isModuleElf);
    ASSERT_TRUE(alarm.moduleSha1.has_value());
    EXPECT_FALSE(alarm.moduleSha256.has_value());
    EXPECT_EQ(alarm.event.id, 9000000123);
    EXPECT_FALSE(alarm.srcMac.has_value());
    EXPECT_EQ(alarm.processCommandLine, "bash -i");
    EXPECT_EQ(alarm.occurrenceCount, 2u);
    EXPECT_EQ(alarm.resolvedOccurrences, 1u);
    ASSERT_EQ(alarm.tags.size(), 1u);
    EXPECT_EQ(alarm.tags[0].name, "triage");
    // The two scores of alarm 77 are told apart by process id: 5 belongs to the process and 2 to
    // its parent.
    EXPECT_EQ(alarm.riskScoreIncreaseForProcess, 5u);
    EXPECT_EQ(alarm.riskScoreIncreaseForParentProcess, 2u);
}

}  // namespace alarm_record_reader_test
