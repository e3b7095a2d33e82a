/*
 * Reads single alarms, MITRE technique names and rule texts through IAlarmDetailsData and compares
 * them with rows seeded by plain SQL. SetUp empties the tables and stores one alarm, 77, with its
 * computer, group, process and owner, and a test adds further rows of its own before it asks
 * make() for the access object. The path renderer and the language are set on the access object's
 * core, and the area calls made afterwards take them up from there. The ids in the seeded rows are
 * tied together, so changing one means changing the expectations too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "db/access/Alarm.h"
#include "db/access/DataAccessCore.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/Rule.h"
#include "db/access/RulesContentRecords.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

class AlarmDetails : public DataAccessTest
{
protected:
    // The base SetUp runs before the first query. The tables are emptied because the rows below
    // use fixed ids, which leftovers could collide with. Group 1 is kept since Sales is inserted
    // with it as parent.
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // Alarm 77 leads to computer 11 and through its parent_id to group 10, and to process
        // 9000000001, which leads to owner 3, file 1 and directory 1. The process and event ids
        // are above 4294967295, so a read cut to 32 bits would show. The four backslashes become
        // two in the C++ string and one in the stored name, CORP\carol.
        query("DELETE FROM alarms; DELETE FROM processes; DELETE FROM process_owners; DELETE FROM clients;"
              "DELETE FROM clients_groups WHERE id <> 1; DELETE FROM rule_localization;"
              "DELETE FROM mitre_techniques; DELETE FROM rule_mitre_techniques; DELETE FROM modules_file;"
              "DELETE FROM modules_directory;"
              "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES (10, 1, 'Sales', NULL, 1),"
              " (11, 10, 'pc1', UNHEX('A1000000000000000000000000000001'), 0);"
              "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'bash');"
              "INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'usr/bin/');"
              "INSERT INTO process_owners (ownerId, clientId, sid, username) VALUES (3, 11, 'S-1-5-21-1', "
              "'CORP\\\\carol');"
              "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used,"
              " processId, fileId, dirId, mountPoint, parentId) VALUES"
              " (40, 0, 11, NOW(), 3, 0, CURDATE(), 9000000001, 1, 1, 7, NULL);"
              "INSERT INTO alarms (id, created, client_id, process_id, severity, rule_id, rule_uuid, rule_name,"
              " event_id) VALUES (77, '2024-01-02 03:04:05', 11, 9000000001, 45, 40,"
              " UNHEX('11111111222233334444555555555555'), 'Stored name', 9000000123)");
    }
};

// The alarm's row with its process, computer and group, rendered paths and the process's owner from the
// users' table; an unknown id leaves the record as it was.
TEST_F(AlarmDetails, ReadsTheAlarmWithItsNeighboursAndTheProcessOwner)
{
    auto access = make();
    // Wraps the path in a recognisable mark to show that the renderer was called and with what:
    // mount point 7 arrives as the kind, and directory 'usr/bin/' joined with file 'bash' as the
    // path, giving <7>usr/bin/bash.
    access.core().setPathRenderer(
        [](std::uint32_t kind, const std::string& path) { return "<" + std::to_string(kind) + ">" + path; });
    const std::optional<da::Alarm> found = access.area<da::IAlarmDetailsData>()->getAlarm(77);
    ASSERT_TRUE(found);
    const da::Alarm& alarm = *found;
    EXPECT_EQ(alarm.id, 77);
    EXPECT_EQ(alarm.ruleId, 40);
    EXPECT_EQ(alarm.ruleName, "Stored name");
    EXPECT_EQ(alarm.computerId, 11);
    EXPECT_EQ(alarm.computerName, "pc1");
    EXPECT_EQ(alarm.computerParentGroupName, "Sales");
    EXPECT_EQ(alarm.processPath, "<7>usr/bin/bash");
    EXPECT_EQ(alarm.event.id, 9000000123);
    EXPECT_EQ(alarm.userInfo.userId, 3);
    EXPECT_EQ(alarm.processUser, "CORP\\carol");

    EXPECT_FALSE(access.area<da::IAlarmDetailsData>()->getAlarm(78));
}

// The localized name in the caller's language replaces the stored one.
TEST_F(AlarmDetails, ReadsTheAlarmInTheCallersLanguage)
{
    // Part 4 is the rule's name and 3 the language. The first read below runs before that language
    // is set, finds no text for its own and falls back to the name stored with the alarm.
    query("INSERT INTO rule_localization (rule_guid, part, language, text) VALUES"
          " (UNHEX('11111111222233334444555555555555'), 4, 3, 'Japanese name')");
    auto access = make();
    // With value_or a missing alarm gives an empty name and fails the comparison, where
    // dereferencing an empty optional would be undefined.
    EXPECT_EQ(access.area<da::IAlarmDetailsData>()->getAlarm(77).value_or(da::Alarm{}).ruleName, "Stored name");
    access.core().setLanguageId(3);
    EXPECT_EQ(access.area<da::IAlarmDetailsData>()->getAlarm(77).value_or(da::Alarm{}).ruleName, "Japanese name");
}

TEST_F(AlarmDetails, MitreNamesComeInIdOrderWithEmptyNamesForUnknownTechniques)
{
    // T1059 is stored before T1003, so the expected order must come from the read. T9999 has no
    // row in mitre_techniques and still has to appear, and the row of rule 41 would make a fourth
    // result if the rule id were not respected.
    query("INSERT INTO mitre_techniques (id, name) VALUES ('T1059', 'Command and Scripting Interpreter'),"
          " ('T1003', 'OS Credential Dumping');"
          "INSERT INTO rule_mitre_techniques (rule_id, mitre_id) VALUES (40, 'T1059'), (40, 'T1003'),"
          " (40, 'T9999'), (41, 'T1003')");
    auto access = make();
    const std::vector<da::MitreField> techniques = access.area<da::IAlarmDetailsData>()->getMitreNames(40);
    ASSERT_EQ(techniques.size(), 3u);
    EXPECT_EQ(techniques[0].id, "T1003");
    EXPECT_EQ(techniques[0].name, "OS Credential Dumping");
    EXPECT_EQ(techniques[1].id, "T1059");
    EXPECT_EQ(techniques[2].id, "T9999");
    EXPECT_EQ(techniques[2].name, "");

    EXPECT_TRUE(access.area<da::IAlarmDetailsData>()->getMitreNames(42).empty());
}

// Each kind fills its field in the caller's language; other kinds and other languages are left alone, and
// a rule without texts is untouched and answers false.
TEST_F(AlarmDetails, RuleDescriptionFillsTheFieldsOfItsKinds)
{
    // Parts 0, 1, 2, 3 and 5 each belong to one field of the rule, while 9 belongs to none. The
    // last row repeats part 0 in language 0 and would compete with 'Opis' if the language were not
    // respected.
    query("INSERT INTO rule_localization (rule_guid, part, language, text) VALUES"
          " (UNHEX('11111111222233334444555555555555'), 0, 1, 'Opis'),"
          " (UNHEX('11111111222233334444555555555555'), 1, 1, 'Zle'),"
          " (UNHEX('11111111222233334444555555555555'), 2, 1, 'Dobre'),"
          " (UNHEX('11111111222233334444555555555555'), 3, 1, 'Zrob'),"
          " (UNHEX('11111111222233334444555555555555'), 5, 1, 'Kategoria'),"
          " (UNHEX('11111111222233334444555555555555'), 9, 1, 'ignored'),"
          " (UNHEX('11111111222233334444555555555555'), 0, 0, 'Description')");
    auto access = make();
    access.core().setLanguageId(1);
    da::Rule rule;
    // The bytes follow the order of the hex digits given to UNHEX above; another order would name
    // a different rule.
    rule.guid = {{0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    // No part 4 is stored here, so the name set by the caller has to survive the load.
    rule.name = "kept";
    ASSERT_TRUE(access.area<da::IAlarmDetailsData>()->loadRuleDescriptionFromDatabase(rule));
    EXPECT_EQ(rule.description, "Opis");
    EXPECT_EQ(rule.maliciousCauses, "Zle");
    EXPECT_EQ(rule.benignCauses, "Dobre");
    EXPECT_EQ(rule.recommendedActions, "Zrob");
    EXPECT_EQ(rule.category, "Kategoria");
    EXPECT_EQ(rule.name, "kept");

    da::Rule other;
    other.guid.data[0] = 0x99;
    other.description = "before";
    EXPECT_FALSE(access.area<da::IAlarmDetailsData>()->loadRuleDescriptionFromDatabase(other));
    EXPECT_EQ(other.description, "before");
    da::Rule nil;
    EXPECT_FALSE(access.area<da::IAlarmDetailsData>()->loadRuleDescriptionFromDatabase(nil));
}

}  // namespace
