/*
 * Checks how alarm ids and process ids are turned into a prefilled exclusion for a wizard, using
 * rows in a database. SetUp seeds computers, modules, processes and rules; a test adds the alarms
 * or rules it needs, passes a wizard to the data area and inspects the one returned. Values shared
 * by several processes are expected once, in sorted lists. The expected texts and counts come
 * straight from the seed, so changing a seeded row can break several tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/SQLException.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/access/ExclusionTemplateForWizard.h"
#include "db/access/IExclusionTemplatesData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;
using Strings = std::vector<std::string>;

class ExclusionTemplates : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM processes; DELETE FROM modules_file; DELETE FROM modules_directory;"
              "DELETE FROM modules; DELETE FROM process_owners; DELETE FROM processes_command_lines;"
              "DELETE FROM rules; DELETE FROM rule_localization; DELETE FROM clients_groups WHERE id > 1;"
              // Two computers under the root; 20 is a group.
              "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES"
              " (10, 1, 'pc10.example', UNHEX('0000000000000000000000000000000A'), 0),"
              " (11, 1, 'pc11.example', NULL, 0), (20, 1, 'Branch', NULL, 1);"
              "INSERT INTO clients (client_id, display_name) VALUES (10, 'Front desk'), (11, '');"
              "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'cmd.exe'), (2, 'explorer.exe'), (3, 'bad.bin');"
              "INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'system32'), (2, ''), (3, 'tmp');"
              "INSERT INTO modules (moduleId, sha1, sha256, processSignerName, processSignType, module_type_flags)"
              " VALUES (1, UNHEX('00112233445566778899AABBCCDDEEFF00112233'), NULL, 'Maker', 60, 0),"
              " (2, NULL, UNHEX(REPEAT('AB', 32)), 'Shell Maker', 40, 0x400);"
              "INSERT INTO process_owners (ownerId, clientId, username) VALUES (1, 10, 'alice'), (2, 10, 'system');"
              "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
              " (1, UNHEX(REPEAT('01', 32)), 'cmd /c x'), (2, UNHEX(REPEAT('02', 32)), 'explorer.exe'),"
              " (3, UNHEX(REPEAT('03', 32)), '');"
              // 100 explorer (no parent), 101 cmd under 100, 102 cmd under 100 on the second computer, 103 alone.
              "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId, fileId,"
              " dirId, mountPoint, cmdLineId, p_last_used) VALUES"
              " (100, 4, 2, 10, UTC_TIMESTAMP(), NULL, 2, 2, 2, 7, 2, UTC_DATE()),"
              " (101, 5, 1, 10, UTC_TIMESTAMP(), 100, 1, 1, 1, 3, 1, UTC_DATE()),"
              " (102, 6, 1, 11, UTC_TIMESTAMP(), 100, 1, 1, 1, 3, 3, UTC_DATE()),"
              " (103, 7, 1, 10, UTC_TIMESTAMP(), NULL, 1, 3, 3, 3, 1, UTC_DATE());"
              "INSERT INTO rules (id, family_id, name, category, severity_score, xml, flags) VALUES"
              " (1, 50, 'Shell from explorer', 'Execution', 75, '', 0), (2, 50, 'Shell from explorer v2', 'Execution',"
              " 75, '', 0), (3, 51, 'Script host', 'Scripts', 30, '', 2), (4, 52, 'Other', 'x', 10, '', 1)");
    }

    // An alarm of a process; signType NULL leaves the module's.
    static void addAlarm(int id, int process, int computer, int rule, const std::string& signType = "NULL")
    {
        // The values become part of the SQL text, so signType has to be a number or the bare word
        // NULL.
        query("INSERT INTO alarms (id, created, process_id, client_id, rule_id, sign_type) VALUES (" +
              std::to_string(id) + ", UTC_TIMESTAMP(), " + std::to_string(process) + ", " + std::to_string(computer) +
              ", " + std::to_string(rule) + ", " + signType + ")");
    }

    da::DataAreas makeRendering()
    {
        // The rendered text shows both arguments. Process 101 has mountPoint 3 and directory
        // system32, which gives K3:system32.
        auto access = make();
        access.core().setPathRenderer(
            [](std::uint32_t kind, const std::string& path) { return "K" + std::to_string(kind) + ":" + path; });
        return access;
    }
};

TEST_F(ExclusionTemplates, AlarmsGiveTheirValuesRulesAndComputers)
{
    addAlarm(1, 101, 10, 1);
    addAlarm(2, 101, 10, 2);
    // The 55 of this alarm takes the place of the 40 of module 2, and the 30 of alarm 4 that of
    // the 60 of module 1. Alarms 1 and 2 fall back to 60.
    addAlarm(3, 100, 11, 0, "55");
    addAlarm(4, 103, 0, 0, "30");
    auto access = makeRendering();

    da::ExclusionTemplateForWizard wizard;
    wizard.state = 7;
    wizard.definition.simpleDefinition.process.fileNames = {"kept.exe"};
    // State 7 is reset to 0, but kept.exe survives: found values are merged into the lists the
    // wizard already holds.
    wizard = access.area<da::IExclusionTemplatesData>()->getAlarmsExclusion(wizard, {1, 2, 3, 4});
    EXPECT_EQ(wizard.state, 0);

    const auto& own = wizard.definition.simpleDefinition.process;
    EXPECT_EQ(own.fileNames, (Strings{"bad.bin", "cmd.exe", "explorer.exe", "kept.exe"}));
    // Process 100 has an empty directory name, yet its path is still rendered and listed, as K7:
    // alone.
    EXPECT_EQ(own.filePaths, (Strings{"K3:system32", "K3:tmp", "K7:"}));
    EXPECT_EQ(own.cmdLines, (Strings{"cmd /c x", "explorer.exe"}));
    EXPECT_EQ(own.signers, (Strings{"Maker", "Shell Maker"}));
    // A digest that a module lacks is listed as zeros at full length: 40 for the SHA-1 of module
    // 2, 64 for the SHA-256 of module 1.
    EXPECT_EQ(own.sha1Hashes, (Strings{std::string(40, '0'), "00112233445566778899aabbccddeeff00112233"}));
    std::string abDigest;
    for (int i = 0; i < 32; ++i)
        abDigest += "ab";
    EXPECT_EQ(own.sha256Hashes, (Strings{std::string(64, '0'), abDigest}));
    EXPECT_EQ(own.users, (Strings{"alice", "system"}));
    // Sign types 60 (module of 101), 55 and 30: the smallest from 50 up.
    EXPECT_EQ(own.signType, 55);
    EXPECT_TRUE(wizard.definition.simpleDefinition.referToElfFile);

    // The parent of 101 is explorer; 100 and 103 have none.
    const auto& parent = wizard.definition.simpleDefinition.parentProcess;
    EXPECT_EQ(parent.fileNames, (Strings{"explorer.exe"}));
    EXPECT_EQ(parent.filePaths, (Strings{"K7:"}));
    EXPECT_EQ(parent.cmdLines, (Strings{"explorer.exe"}));
    EXPECT_EQ(parent.users, (Strings{"system"}));

    // Both versions of family 50 make one summary, whose name names the exclusion.
    ASSERT_EQ(wizard.rulesSummary.size(), 1u);
    EXPECT_EQ(wizard.rulesSummary[0].ruleFamilyId, 50);
    // Score 75 becomes severity 3, while the script test below has score 30 becoming 1.
    EXPECT_EQ(wizard.rulesSummary[0].severity, 3);
    EXPECT_EQ(wizard.rulesSummary[0].name, "Shell from explorer");
    EXPECT_EQ(wizard.definition.name, "Shell from explorer");

    // Computer 10 once, computer 11, and nothing for computer 0.
    ASSERT_EQ(wizard.targets.size(), 2u);
    EXPECT_EQ(wizard.targets[0].id, 10);
    EXPECT_EQ(wizard.targets[0].parentId, 1);
    EXPECT_TRUE(wizard.targets[0].uuid.has_value());
    EXPECT_EQ(wizard.targets[0].fqdn, "pc10.example");
    EXPECT_EQ(wizard.targets[0].name, "Front desk");
    EXPECT_EQ(wizard.targets[1].id, 11);
    EXPECT_FALSE(wizard.targets[1].uuid.has_value());
    // The display name of computer 11 is empty, so its host name is used instead.
    EXPECT_EQ(wizard.targets[1].name, "pc11.example");
}

TEST_F(ExclusionTemplates, SignTypesBelowTheThresholdLeaveItAbsentAndTwoFamiliesKeepTheName)
{
    addAlarm(1, 100, 10, 1, "30");
    addAlarm(2, 100, 10, 4);
    auto access = make();

    da::ExclusionTemplateForWizard wizard;
    wizard = access.area<da::IExclusionTemplatesData>()->getAlarmsExclusion(wizard, {1, 2});
    // Module 2 of process 100 is signed 40 and the first alarm says 30.
    EXPECT_FALSE(wizard.definition.simpleDefinition.process.signType.has_value());
    // Rules 1 and 4 belong to families 50 and 52. With two summaries the definition takes its name
    // from neither.
    ASSERT_EQ(wizard.rulesSummary.size(), 2u);
    EXPECT_EQ(wizard.rulesSummary[0].ruleFamilyId, 50);
    EXPECT_EQ(wizard.rulesSummary[1].ruleFamilyId, 52);
    EXPECT_EQ(wizard.definition.name, "");
}

TEST_F(ExclusionTemplates, NoIdsAnswerWithoutAStatement)
{
    // Both replacements name a table that does not exist, so a call that returns normally cannot
    // have run its statement. The throw for id 1 at the end shows that the replaced alarm
    // statement is really in use.
    catalogue.replace(dbc::sqlStatement<"GET_ALARMS_EXCLUSION">(), "SELECT no_such_column FROM no_such_table {}");
    catalogue.replace(dbc::sqlStatement<"GET_SCRIPTS_EXCLUSION">(), "SELECT no_such_column FROM no_such_table {}");
    auto access = make(1);

    da::ExclusionTemplateForWizard wizard;
    wizard.state = 3;
    wizard = access.area<da::IExclusionTemplatesData>()->getAlarmsExclusion(wizard, {});
    EXPECT_EQ(wizard.state, 0);
    // The first call has reset the state, so it is set again; otherwise the next check would prove
    // nothing.
    wizard.state = 3;
    wizard = access.area<da::IExclusionTemplatesData>()->getScriptsExclusion(wizard, {});
    EXPECT_EQ(wizard.state, 0);
    EXPECT_THROW(access.area<da::IExclusionTemplatesData>()->getAlarmsExclusion(wizard, {1}), dbc::SQLException);
}

TEST_F(ExclusionTemplates, ScriptsGiveTheirComputersUsersCommandLinesAndTheScriptRules)
{
    // The GUID ties the localized text to rule 5, so both literals must stay equal.
    query("INSERT INTO rules (id, family_id, guid, name, category, severity_score, xml, flags) VALUES"
          " (5, 53, UNHEX('000000000000000000000000000000F5'), 'Macro', 'Scripts', 80, '', 2);"
          "INSERT INTO rule_localization (rule_guid, part, language, text) VALUES"
          " (UNHEX('000000000000000000000000000000F5'), 4, 7, 'Makro')");
    auto access = make();
    // Language 7 selects Makro for rule 5. Rule 3 has no localized text and keeps its stored name.
    access.core().setLanguageId(7);

    da::ExclusionTemplateForWizard wizard;
    // These are process ids; the test creates no alarms. Processes 101 and 103 belong to computer
    // 10 and 102 to computer 11, which makes two targets, and 999 has no row and adds nothing.
    wizard = access.area<da::IExclusionTemplatesData>()->getScriptsExclusion(wizard, {101, 102, 103, 999});
    const auto& own = wizard.definition.simpleDefinition.process;
    EXPECT_EQ(own.users, (Strings{"alice"}));
    // The empty command line of process 102 is left out.
    EXPECT_EQ(own.cmdLines, (Strings{"cmd /c x"}));
    ASSERT_EQ(wizard.targets.size(), 2u);
    EXPECT_EQ(wizard.targets[0].id, 10);
    EXPECT_EQ(wizard.targets[1].id, 11);
    // No row links these processes to a rule. The summaries are rules 3 and 5, the ones with flags
    // 2; rules with flags 0 or 1 do not appear.
    ASSERT_EQ(wizard.rulesSummary.size(), 2u);
    EXPECT_EQ(wizard.rulesSummary[0].ruleFamilyId, 51);
    EXPECT_EQ(wizard.rulesSummary[0].name, "Script host");
    EXPECT_EQ(wizard.rulesSummary[0].severity, 1);
    EXPECT_EQ(wizard.rulesSummary[1].name, "Makro");
    EXPECT_EQ(wizard.rulesSummary[1].severityScore, 80);
}

}  // namespace
