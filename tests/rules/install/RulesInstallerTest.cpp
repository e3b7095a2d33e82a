/*
 * Installs rule and exclusion documents into a test database and reads the tables back with SQL. A
 * test fills module.documents by number, runs an installation, then often changes the documents or
 * the stored rows and runs it again, since updates and removals show only on a later run.
 * Documents 1, 2 and 3 hold default, optional and other rules, 4 the exclusions and 6 the rule
 * tags. Exclusions refer to stored rules, so the rules go in first. Reading tags from XML and
 * writing progress lines are tested without the database.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/access/DataAreas.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "rules/install/ModuleInstallContext.h"
#include "rules/install/RulesInstaller.h"
#include "support/RulesContentFixture.h"

namespace
{

// Rule guids by letter: 11111111-0000-0000-0000-00000000000<letter>.
std::string guid(char letter)
{
    // The letter has to be a hexadecimal digit; besides a to f the tests pass '5' and '9'.
    return std::string("11111111-0000-0000-0000-00000000000") + letter;
}
// The same guid without dashes, 32 digits, because UNHEX() gives NULL for text with any other
// character.
std::string hexGuid(char letter)
{
    return std::string("1111111100000000000000000000000") + letter;
}

// An empty name becomes "Rule " and the letter, and extra goes in front of the description, where
// the tests put rule references. Nothing is escaped, so the arguments must be valid XML as they
// stand.
std::string rule(char letter, int score, const std::string& actions = "<action name='KillProcess'/>",
                 const std::string& extra = "", const std::string& name = "")
{
    return "<rule>" + extra + "<description><name>" + (name.empty() ? std::string("Rule ") + letter : name) +
           "</name><category>Test</category><guid>" + guid(letter) + "</guid><severity>" + std::to_string(score) +
           "</severity></description><definition><message>seen</message></definition><actions>" + actions +
           "</actions></rule>";
}

std::string set(const std::vector<std::string>& rules)
{
    std::string text = "<rules>";
    for (const auto& r : rules)
        text += r;
    return text + "</rules>";
}

class RulesInstallerTest : public vqtest::RulesContentTest
{
protected:
    // Built anew for each installation. The root group id 1 is the group the tests later look for
    // in object_targets.
    rules::ModuleInstallContext context()
    {
        rules::ModuleInstallContext result;
        result.rootGroupId = 1;
        const da::DataAreas access = dataAccess();
        result.storedRules = access.area<da::IStoredRulesData>();
        result.ruleEdits = access.area<da::IRulesEditingData>();
        result.objectTags = access.area<da::IObjectTagsData>();
        result.translations = access.area<da::IContentTranslationsData>();
        result.configuration = access.area<da::IConfigurationData>();
        return result;
    }

    // One full run over whatever module.documents holds at this moment, so changing the documents
    // between two calls plays the part of a newer module.
    void installRules(bool convertIncidents = false)
    {
        rulesInstaller::installRules(log, module, context(), convertIncidents);
    }

    // enabled, flags and status of the newest row of the rule.
    std::string state(char letter)
    {
        // A changed rule gets a new row, so the highest id is the current version. The result is
        // one line such as "1\t9\t0\n", or an empty string if the rule was never stored.
        return query("SELECT enabled, flags, status FROM rules WHERE guid = UNHEX('" + hexGuid(letter) +
                     "') ORDER BY id DESC LIMIT 1");
    }
    std::string tags(char letter)
    {
        // Looks only at the active row, the one with status 0. GROUP_CONCAT over no rows gives
        // NULL, so "NULL\n" means that the rule has no tags.
        return query(
            "SELECT GROUP_CONCAT(t.name ORDER BY t.name) FROM rules r JOIN object_tags ot ON ot.object_id = r.id"
            " AND ot.object_type = 5 JOIN tags t ON t.id = ot.tag_id WHERE r.status = 0 AND r.guid = UNHEX('" +
            hexGuid(letter) + "')");
    }
    std::string config(const std::string& key) { return query("SELECT value FROM config WHERE name = '" + key + "'"); }

    vqtest::FakeEdrModule module;
};

TEST_F(RulesInstallerTest, FirstInstallationMarksEveryRuleNewAndDisablesThoseBelowTheMinimalScore)
{
    // Has to be stored before the installation, which compares the severity of new default rules
    // with it: 30 is disabled, 80 stays enabled.
    query("INSERT INTO config (name, value) VALUES ('newRulesMinimalSeverityScore', '50')");
    module.documents[1] = set({rule('a', 20, "<action name='DropEvent'/>"), rule('b', 30), rule('c', 80)});
    module.documents[2] = set({rule('d', 90)});
    module.documents[3] = set({rule('e', 10)});
    // One good and one bad tag on the same rule: the one with the comma is dropped and logged, the
    // other must still be stored.
    module.documents[6] = "<tags><rule guid='" + guid('c') + "'><tag>Ransomware</tag><tag>a,b</tag></rule></tags>";

    installRules();

    // enabled, flags (0x01 new, 0x02 optional, 0x08 no definition UUID, 0x10 silent), status
    EXPECT_EQ(state('a'), "1\t9\t0\n");  // DropEvent keeps a low-score rule enabled
    // Flags 9 are 0x01 + 0x08, 11 adds 0x02 for the optional rule, and 25 is 0x01 + 0x08 + 0x10
    // for the silent one. Rule d is disabled although its score of 90 is well above 50.
    EXPECT_EQ(state('b'), "0\t9\t0\n");  // at or below the minimal score
    EXPECT_EQ(state('c'), "1\t9\t0\n");
    EXPECT_EQ(state('d'), "0\t11\t0\n");  // optional rules start disabled
    EXPECT_EQ(state('e'), "0\t25\t0\n");  // other rules are silent
    for (char letter : {'a', 'b', 'd', 'e'})
        EXPECT_EQ(tags(letter), "New\n") << letter;
    EXPECT_EQ(tags('c'), "New,Ransomware\n");
    EXPECT_TRUE(log.contains("Tag 'a,b' contains comma"));
    // Set to 1 by a run that brings new rules; the rerun test below sees it go back to 0.
    EXPECT_EQ(config("selectRulesToEnable"), "1\n");
    // Object type 5 stands for rules in these tables, and each of the five is assigned to the root
    // group.
    EXPECT_EQ(query("SELECT COUNT(*) FROM object_targets WHERE object_type = 5 AND group_id = 1"), "5\n");
    EXPECT_EQ(query("SELECT COUNT(DISTINCT build_number) FROM rules WHERE build_number = 1200"), "1\n");
    EXPECT_EQ(dataAccess().area<da::IStoredRulesData>()->getNewOrUpdatedRulesCount(), 5);
}

TEST_F(RulesInstallerTest, WithoutMinimalScoreNoNewDefaultRuleChangesItsEnabledState)
{
    module.documents[1] = set({rule('a', 1), rule('b', 50)});
    installRules();
    // No minimal score is configured, so even a score of 1 leaves the rule enabled.
    EXPECT_EQ(state('a'), "1\t9\t0\n");
    EXPECT_EQ(state('b'), "1\t9\t0\n");
}

TEST_F(RulesInstallerTest, RerunWithTheSameContentChangesNothingAndRemovesThePreviousMarks)
{
    module.documents[1] = set({rule('a', 20), rule('b', 80)});
    module.documents[2] = set({rule('d', 90)});
    module.documents[3] = set({rule('e', 10)});
    installRules();
    // Optional rules start disabled. This one is enabled by hand, and the next run must not undo
    // that.
    query("UPDATE rules SET enabled = 1 WHERE guid = UNHEX('" + hexGuid('d') + "')");
    // The ids are compared as well, because a needless new version would appear as a row with
    // another id.
    const std::string rows = query("SELECT id, enabled FROM rules ORDER BY id");

    installRules();

    EXPECT_EQ(query("SELECT id, enabled FROM rules ORDER BY id"), rows);
    for (char letter : {'a', 'b', 'd', 'e'})
        EXPECT_EQ(tags(letter), "NULL\n") << letter;
    // 9 without the new bit 0x01 is 8.
    EXPECT_EQ(state('a'), "1\t8\t0\n");  // the new flag is cleared
    EXPECT_EQ(config("selectRulesToEnable"), "0\n");
    EXPECT_EQ(dataAccess().area<da::IStoredRulesData>()->getNewOrUpdatedRulesCount(), 0);
}

TEST_F(RulesInstallerTest, ASilentDefaultRuleIsNewAgainOnEveryRun)
{
    const std::string silent = "<rule><description><name>Quiet</name><category>Test</category><guid>" + guid('5') +
                               "</guid><severity>80</severity><isSilent>true</isSilent></description>"
                               "<definition><message>m</message></definition></rule>";
    module.documents[1] = set({silent});
    installRules();
    installRules();
    // 25 is 0x01 + 0x08 + 0x10, so the new bit is still set after the second run, where an
    // ordinary rule goes from 9 to 8. The row itself is reused, as the count of 1 below shows.
    EXPECT_EQ(state('5'), "1\t25\t0\n");
    EXPECT_EQ(tags('5'), "New\n");
    EXPECT_EQ(config("selectRulesToEnable"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), "1\n");
}

TEST_F(RulesInstallerTest, ChangedMovedAndVanishedRulesAreUpdatedDisabledAndRemoved)
{
    query("INSERT INTO config (name, value) VALUES ('newRulesMinimalSeverityScore', '50')");
    // With the minimum at 50, rule b starts out disabled and the other three enabled; the checks
    // after the second run depend on this.
    module.documents[1] = set({rule('a', 80), rule('b', 30), rule('c', 80), rule('f', 80)});
    installRules();
    // Changed by hand, so that the new version of rule a has a state to take over.
    query("UPDATE rules SET enabled = 0 WHERE guid = UNHEX('" + hexGuid('a') + "')");

    // a: body changed, score kept; b: score raised above the minimum; c: moved to the optional set; f: gone.
    module.documents[1] = set({rule('a', 80, "<action name='KillParentProcess'/>"), rule('b', 90)});
    module.documents[2] = set({rule('c', 80)});
    installRules();

    EXPECT_EQ(tags('a'), "Updated\n");
    EXPECT_EQ(state('a'), "0\t8\t0\n");  // a new version that keeps the disabled state
    // The replaced version stays in the table with status 1, and the new one is active with status
    // 0.
    EXPECT_EQ(query("SELECT status FROM rules WHERE guid = UNHEX('" + hexGuid('a') + "') ORDER BY id"), "1\n0\n");
    // The score went from 30 to 90 and so crossed the minimum of 50, which enables the rule. It
    // counts as updated, not new, hence flags 8.
    EXPECT_EQ(state('b'), "1\t8\t0\n");
    EXPECT_EQ(tags('b'), "Updated\n");
    // 10 is 0x02 + 0x08. The move to the optional set disables the rule although it was enabled
    // and its score did not change, and it counts as an update even though its text is the same.
    EXPECT_EQ(state('c'), "0\t10\t0\n");
    EXPECT_EQ(tags('c'), "Updated\n");
    // A rule that vanished from the module keeps its row, with status 2; the next step relies on
    // that row.
    EXPECT_EQ(query("SELECT status FROM rules WHERE guid = UNHEX('" + hexGuid('f') + "')"), "2\n");

    // A removed rule that comes back is the stored rule again, not a new one.
    module.documents[1] = set({rule('a', 80, "<action name='KillParentProcess'/>"), rule('b', 90), rule('f', 80)});
    installRules();
    EXPECT_EQ(query("SELECT COUNT(*), MAX(status) FROM rules WHERE guid = UNHEX('" + hexGuid('f') + "')"), "1\t0\n");
    EXPECT_EQ(tags('f'), "NULL\n");
}

TEST_F(RulesInstallerTest, InvalidReferencesAndDuplicateGuidsAreNotInstalled)
{
    const std::string refsToB = "<rule-refs><rule-ref>" + guid('b') + "</rule-ref></rule-refs>";
    // No document contains a rule with this guid, so the reference cannot be resolved.
    const std::string refsToZ = "<rule-refs><rule-ref>" + guid('9') + "</rule-ref></rule-refs>";
    // Rule a refers to b, which comes later in the same document, so references must be checked
    // against the whole set and not only against rules already read.
    module.documents[1] = set({rule('a', 80, "<action name='KillProcess'/>", refsToB), rule('b', 80),
                               rule('c', 80, "<action name='KillProcess'/>", refsToZ)});
    installRules();
    EXPECT_EQ(state('c'), "");
    EXPECT_TRUE(log.contains("Rule Rule c will not be installed - it contains invalid rule references"));
    // Only the reference from a to b is stored.
    EXPECT_EQ(query("SELECT COUNT(*) FROM rule_references"), "1\n");

    // c was active once; a run that cannot install it removes it.
    query("INSERT INTO rules (guid, xml, status, flags, build_number, family_id) VALUES (UNHEX('" + hexGuid('c') +
          "'), '<rule/>', 0, 8, 1, 77)");
    module.documents[1] = set({rule('a', 80, "<action name='KillProcess'/>", refsToB), rule('b', 80),
                               rule('b', 70, "<action name='KillProcess'/>", "", "Second b"),
                               rule('c', 80, "<action name='KillProcess'/>", refsToZ)});
    installRules();
    EXPECT_TRUE(log.contains("Cannot install rule with duplicate GUID: " + guid('b')));
    // The first rule with a guid wins: "Second b" with its score of 70 neither replaces nor
    // changes the stored one.
    EXPECT_EQ(query("SELECT name, severity_score FROM rules WHERE status = 0 AND guid = UNHEX('" + hexGuid('b') + "')"),
              "Rule b\t80\n");
    // The module still lists c, but a rule that cannot be installed is treated like one that is
    // gone and gets status 2.
    EXPECT_EQ(state('c'), "0\t8\t2\n");
}

TEST_F(RulesInstallerTest, ReportIncidentIsReplacedOrTheRuleIsLeftOut)
{
    module.documents[1] = set({rule('a', 80, "<action name='ReportIncident'/>"),
                               rule('b', 80, "<action name='ReportIncident'/><action name='KillProcess'/>")});
    installRules(true);
    // ReportIncident is the only action of rule a, so the conversion refuses the rule and no row
    // is written.
    EXPECT_EQ(state('a'), "");
    const std::string body = query("SELECT xml FROM rules WHERE guid = UNHEX('" + hexGuid('b') + "')");
    EXPECT_EQ(body.find("ReportIncident"), std::string::npos) << body;
    // The module text has single quotes. The double quotes show that the stored body was written
    // out from the converted document.
    EXPECT_NE(body.find("name=\"TriggerDetection\""), std::string::npos) << body;
    // rfind() with position 0 tests whether the text starts with the declaration.
    EXPECT_EQ(body.rfind("<?xml version=\"1.0\"?>", 0), 0u) << body;
    EXPECT_EQ(query("SELECT actions & 0x40001 FROM rules WHERE guid = UNHEX('" + hexGuid('b') + "')"), "1\n");

    // The next run finds the converted body stored: nothing changed.
    installRules(true);
    // Holds only if the converted text is compared with the stored one. Comparing the module's own
    // text would find a difference on every run and tag the rule "Updated".
    EXPECT_EQ(tags('b'), "NULL\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), "1\n");

    // Without the conversion the rule is stored as written.
    query("DELETE FROM rules");
    installRules(false);
    // The table was emptied before, so rule a comes in as new, with flags 0x01 + 0x08, and keeps
    // the action that kept it out above.
    EXPECT_EQ(state('a'), "1\t9\t0\n");
}

TEST(RuleGuidTagsMap, ReadsTagsAndSkipsBadEntries)
{
    pugi::xml_document document;
    // The first rule shows what is tolerated: spaces around the guid, an upper-case digit, an
    // upper-case tag element and an empty tag. In the second the guid is not the first attribute
    // and counts as missing. The remaining nodes have the wrong element name, an unreadable guid
    // and a tag with a comma.
    document.load_string(
        "<tags><rule guid=' 11111111-0000-0000-0000-00000000000A '><tag>One</tag><TAG>Two</TAG><tag></tag></rule>"
        "<rule id='x' guid='11111111-0000-0000-0000-00000000000b'><tag>Skipped</tag></rule>"
        "<other/><rule guid='nope'><tag>T</tag></rule>"
        "<rule guid='11111111-0000-0000-0000-00000000000c'><tag>x,y</tag></rule></tags>");
    vqtest::RecordingReporter log;
    const auto map = rulesInstaller::ruleGuidTagsMapFromXml(document.document_element(), log);
    // Only the first rule is left: the last one has a valid guid, but its single tag was refused,
    // so it gets no entry.
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second, (std::vector<std::string>{"One", "Two", ""}));
    EXPECT_TRUE(log.contains("Error while parsing tags - 'rule' node is missing 'guid' attribute"));
    EXPECT_TRUE(log.contains("Error while parsing tags - 'rule' node not found"));
    EXPECT_TRUE(log.contains("Error while parsing tags - guid reading failed"));
    EXPECT_TRUE(log.contains("Tag 'x,y' contains comma"));
}

TEST(RulesInstallerProgress, WritesAboutEveryQuarterAndTheEnd)
{
    struct Case
    {
        std::uint32_t total;
        int set;
        std::vector<std::string> expected;
    };
    // The expected lines fit a step of total / 4 in whole numbers, but at least 1. For 10 the step
    // is 2, giving lines at 2, 4, 6, 8 and 10; for 3 it would be 0, so every item is written.
    // Percentages are cut, not rounded: 2 of 3 is 66%.
    const Case cases[] = {
        {10,
         1,
         {"Updating default rules ... 2/10 (20%)", "Updating default rules ... 4/10 (40%)",
          "Updating default rules ... 6/10 (60%)", "Updating default rules ... 8/10 (80%)",
          "Updating default rules ... 10/10 (100%)"}},
        {3,
         2,
         {"Updating optional rules ... 1/3 (33%)", "Updating optional rules ... 2/3 (66%)",
          "Updating optional rules ... 3/3 (100%)"}},
        {2, 4, {"Updating exclusions ... 1/2 (50%)", "Updating exclusions ... 2/2 (100%)"}},
    };
    for (const auto& c : cases)
    {
        vqtest::RecordingReporter log;
        for (std::uint32_t current = 1; current <= c.total; ++current)
            rulesInstaller::reportProgress(c.total, current, c.set, log);
        std::vector<std::string> lines;
        for (const auto& [level, text] : log.lines())
            lines.push_back(text);
        EXPECT_EQ(lines, c.expected) << c.total;
    }
    // Progress lines are written at a level that a reporter set to Info leaves out, so even the
    // final line does not appear.
    vqtest::RecordingReporter quiet(Info);
    rulesInstaller::reportProgress(1, 1, 1, quiet);
    EXPECT_TRUE(quiet.lines().empty());
}

// Exclusions by letter: 22222222-0000-0000-0000-00000000000<letter>.
std::string exclusion(char letter, const std::string& ruleRef, const std::string& name)
{
    // The outer element carries the guid, the rule reference and the comment, while the inner rule
    // element is what ends up in the xml column.
    return "<exclusionMetadata><guid>22222222-0000-0000-0000-00000000000" + std::string(1, letter) +
           "</guid><rule-refs><rule-ref>" + ruleRef +
           "</rule-ref></rule-refs><comment>built in</comment>"
           "<rule><description><name>" +
           name +
           "</name><category>Exclusion</category></description>"
           "<definition><process><condition component='FileItem' property='FileName' condition='is' value='a.exe'/>"
           "</process></definition></rule></exclusionMetadata>";
}

TEST_F(RulesInstallerTest, ExclusionsAreAddedUpdatedAndDeletedButADeletedOneNeverReturns)
{
    module.documents[1] = set({rule('a', 80)});
    // Must come first: exclusions are linked to the family id of a stored rule, and without rule a
    // every reference here would be unknown.
    installRules();
    // d was deleted by an administrator; w is a stored built-in exclusion the module no longer ships.
    query("INSERT INTO exclusions (guid, name, xml, state) VALUES (UNHEX('2222222200000000000000000000000d'), 'D', '', "
          "1),"
          " (UNHEX('2222222200000000000000000000000f'), 'W', '', 0)");
    // Exclusions a and b refer to the installed rule, c to a guid that no rule has. The fourth
    // reuses the guid of the deleted row under a new name, and the fifth has no references.
    module.documents[4] = "<exclusions>" + exclusion('a', guid('a'), "Excl A") + exclusion('b', guid('a'), "Excl B") +
                          exclusion('c', guid('9'), "Excl C") + exclusion('d', guid('a'), "D again") +
                          "<exclusionMetadata><guid>22222222-0000-0000-0000-000000000009</guid></exclusionMetadata>" +
                          "</exclusions>";

    rulesInstaller::installExclusions(log, module, context());

    // State 1 means deleted. D keeps its old name, so the module's "D again" did not touch the
    // row, and W was marked as deleted because the module does not list it.
    EXPECT_EQ(query("SELECT name, state, LOWER(HEX(guid)) FROM exclusions ORDER BY name"),
              "D\t1\t2222222200000000000000000000000d\n"
              "Excl A\t0\t2222222200000000000000000000000a\n"
              "Excl B\t0\t2222222200000000000000000000000b\n"
              "W\t1\t2222222200000000000000000000000f\n");
    EXPECT_TRUE(log.contains("'Excl C' (guid: 22222222-0000-0000-0000-00000000000c) exclusion is not linked to any "
                             "rule and won't be installed"));
    // The index counts from 1: the entry without references is the fifth in the document.
    EXPECT_TRUE(log.contains("Error while parsing exclusion (Idx: 5). No rule refs are provided for exclusion"));
    // One link for each of the two installed exclusions, joined by family id, which the link table
    // holds in place of the id of a rule row.
    EXPECT_EQ(query("SELECT COUNT(*) FROM exclusions_to_rule etr JOIN rules r ON r.family_id = etr.rule_family_id"),
              "2\n");
    // Object type 6 stands for exclusions, as 5 does for rules.
    EXPECT_EQ(query("SELECT COUNT(*) FROM object_targets WHERE object_type = 6 AND group_id = 1"), "2\n");
    EXPECT_EQ(dataAccess().area<da::IStoredRulesData>()->getNewOrUpdatedExclusionsCount(), 2);
    const std::string text = query("SELECT xml FROM exclusions WHERE name = 'Excl A'");
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><rule>", 0), 0u) << text;

    // A changed text is tagged "Updated" and keeps the administrator's enabled state; an unchanged one is not.
    query("UPDATE exclusions SET enabled = 0 WHERE name = 'Excl B'");
    module.documents[4] = "<exclusions>" + exclusion('a', guid('a'), "Excl A") + exclusion('b', guid('a'), "Excl B2") +
                          exclusion('d', guid('a'), "D again") + "</exclusions>";
    rulesInstaller::installExclusions(log, module, context());

    // The renamed exclusion is updated in place: it takes the new name but stays disabled.
    EXPECT_EQ(query("SELECT name, enabled FROM exclusions WHERE state = 0 ORDER BY name"), "Excl A\t1\nExcl B2\t0\n");
    // "Excl A" has no tag at all here, so marks from the first run do not survive a run that finds
    // the text unchanged.
    EXPECT_EQ(query("SELECT e.name, t.name FROM exclusions e JOIN object_tags ot ON ot.object_id = e.id AND "
                    "ot.object_type = 6 JOIN tags t ON t.id = ot.tag_id ORDER BY e.name"),
              "Excl B2\tUpdated\n");
    // Down from 2: only the exclusion changed by the latest run counts.
    EXPECT_EQ(dataAccess().area<da::IStoredRulesData>()->getNewOrUpdatedExclusionsCount(), 1);
}

}  // namespace
