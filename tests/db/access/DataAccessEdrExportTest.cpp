// The one-time export's data on MariaDB: the batches of blocked executables, rules and exclusions with their
// export numbers, the generated exclusions' tables and the cloud's answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/errors/DomainError.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/UuidText.h"
#include "db/access/EdrExportRecords.h"
#include "db/access/Exclusion.h"
#include "db/access/ICloudExportData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

// The text form of the author bytes that the tests store with
// UNHEX('AAAAAAAA000000000000000000000001'): same digits, lower case, with hyphens.
constexpr const char* kExportAuthor = "aaaaaaaa-0000-0000-0000-000000000001";

// Every test starts with emptied export-related tables and a small tree: group 3 below the top
// group, and computer 10 inside group 3. Tests seed rows under fixed ids by SQL and read them
// through ICloudExportData. Some first replace a statement in the catalogue, to feed the reader
// values or row counts that the normal statement would not give.
class EdrExportData : public datest::DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // The group ids and uuids set here return in the expected export numbers and target lists,
        // so changing them means changing those too.
        query("DELETE FROM blocked_hashes; DELETE FROM modules; DELETE FROM modules_file; DELETE FROM object_targets;"
              "DELETE FROM object_tags; DELETE FROM tags; DELETE FROM comments; DELETE FROM rules;"
              "DELETE FROM exclusions; DELETE FROM exclusions_to_rule; DELETE FROM edr_export_status;"
              "DELETE FROM additional_exclusions_for_export; DELETE FROM additional_targets_for_export;"
              "DELETE FROM additional_exclusions_to_rule_for_export; DELETE FROM clients_groups WHERE id > 1;"
              "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES"
              "(3, 1, 'g', UNHEX('33333333333333333333333333333333'), 1),"
              "(10, 3, 'pc', UNHEX('10101010101010101010101010101010'), 0)");
    }
};

TEST_F(EdrExportData, BlockedExecutablesComeOncePerTargetInAStableOrder)
{
    // Module 42 is blocked for two targets and 43 for one, which makes three rows. Module 44 is
    // not blocked, and the target row with type 5 only shares the number 42, so neither adds a
    // row.
    query("INSERT INTO modules_file (mfId, mfName) VALUES (7, 'tool.exe');"
          "INSERT INTO modules (moduleId, sha1, sha256, mfId, fileDescription, processSignType) VALUES"
          "(42, UNHEX(REPEAT('AB', 20)), NULL, 7, 'A tool', NULL), (43, NULL, UNHEX(REPEAT('CD', 32)), NULL, NULL, 80);"
          "INSERT INTO blocked_hashes (moduleId, blocked, shouldClean, version) VALUES (42, 1, 1, 1), (43, 1, 0, 2),"
          "(44, 0, 0, 3);"
          "INSERT INTO object_targets (object_type, object_id, group_id) VALUES (0, 42, 3), (0, 42, 10), (0, 43, 3),"
          "(5, 42, 3);"
          "INSERT INTO action_history (object_id, object_type, operation, user_uuid, status, time) VALUES"
          "(42, 0, 7, UNHEX('AAAAAAAA000000000000000000000001'), 0, '2026-11-01 10:00:00'),"
          "(42, 0, 8, UNHEX('AAAAAAAA000000000000000000000001'), 0, '2026-11-02 10:00:00');"
          "INSERT INTO comments (object_id, object_type, author, text, created, modified) VALUES"
          "(42, 0, UNHEX('AAAAAAAA000000000000000000000001'), 'why', '2026-11-01 10:00:05', NULL),"
          "(42, 0, UNHEX('AAAAAAAA000000000000000000000001'), 'more', '2026-11-01 10:00:06', '2026-11-01 11:00:00')");
    auto data = make();
    EXPECT_EQ(data.area<da::ICloudExportData>()->getBlockedEntitiesExportDataCount(), 3u)
        << "one row per target of a blocked executable";

    std::vector<da::BlockedEntityExportData> rows =
        data.area<da::ICloudExportData>()->getBlockedEntitiesExportData(10, 0);
    ASSERT_EQ(rows.size(), 3u);
    // The export number is the target's group id times 10^12 plus the module id: group 3 and
    // module 42 give 3'000'000'000'042. Rows are ordered by module and then by group, not by this
    // number, so 10'000'000'000'042 stands before 3'000'000'000'043.
    EXPECT_EQ(rows[0].exportId, 3'000'000'000'042);
    EXPECT_EQ(rows[1].exportId, 10'000'000'000'042);
    EXPECT_EQ(rows[2].exportId, 3'000'000'000'043);
    // This reference points into rows and must not be used after rows is assigned again further
    // down.
    const da::BlockedEntityExportData& tool = rows[0];
    EXPECT_EQ(tool.entityId, 42);
    EXPECT_EQ(tool.groupId, 3);
    ASSERT_TRUE(tool.sha1);
    EXPECT_EQ((*tool.sha1)[0], 0xAB);
    EXPECT_FALSE(tool.sha256);
    EXPECT_EQ(tool.fileName, "tool.exe");
    EXPECT_EQ(tool.fileDescription, "A tool");
    EXPECT_FALSE(tool.originalFileName);
    // Module 42 has no stored sign type and is exported as 70, while the 80 of module 43 is passed
    // on unchanged.
    EXPECT_EQ(tool.signatureType, 70) << "an unknown signature";
    EXPECT_EQ(rows[2].signatureType, 80);
    // The action follows shouldClean: 1 gives action 2 for module 42, 0 gives action 1 for module
    // 43.
    EXPECT_EQ(tool.responseAction, 2) << "block and clean";
    EXPECT_EQ(rows[2].responseAction, 1);
    EXPECT_EQ(tool.targetUuid, "33333333-3333-3333-3333-333333333333");
    EXPECT_TRUE(tool.targetIsGroup);
    EXPECT_FALSE(rows[1].targetIsGroup);
    // Both attributions are optional and are dereferenced below, so the test stops here if one is
    // missing.
    ASSERT_TRUE(tool.blocked && tool.lastChange);
    EXPECT_EQ(tool.blocked->user, kExportAuthor);
    // Two history rows exist for module 42. Operation 7 of 1 November supplies the blocking, and
    // the later operation 8 supplies the last change.
    EXPECT_EQ(tool.blocked->type, 7);
    EXPECT_EQ(tool.blocked->timestamp, *utils::parseSqlDateTime("2026-11-01 10:00:00"));
    EXPECT_EQ(tool.lastChange->type, 8);
    ASSERT_EQ(tool.comments.size(), 2u);
    EXPECT_EQ(tool.comments[0].body, "why");
    ASSERT_TRUE(tool.comments[0].created);
    EXPECT_EQ(tool.comments[0].created->user, kExportAuthor);
    // A comment whose modified time is NULL has no edit entry; the second comment has a time there
    // and gets one.
    EXPECT_FALSE(tool.comments[0].edited);
    ASSERT_TRUE(tool.comments[1].edited);
    EXPECT_EQ(tool.comments[1].edited->timestamp, *utils::parseSqlDateTime("2026-11-01 11:00:00"));
    // Module 43 has neither history nor comments. Its row is still exported, with those parts
    // empty.
    EXPECT_FALSE(rows[2].blocked);
    EXPECT_TRUE(rows[2].comments.empty());

    // The offset comes before the batch size: one row past the first.
    rows = data.area<da::ICloudExportData>()->getBlockedEntitiesExportData(1, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].exportId, 10'000'000'000'042);
    // An offset equal to the number of rows gives an empty batch and not an error.
    EXPECT_TRUE(data.area<da::ICloudExportData>()->getBlockedEntitiesExportData(10, 3).empty());
}

// What the stored JSON cannot give stays empty: the read does not fail.
TEST_F(EdrExportData, MalformedAttributionsAndCommentsAreLeftOut)
{
    // These are fixed values for all columns before the three JSON ones, so that only the JSON
    // differs between cases. Their number and order must follow the real statement.
    const std::string columns =
        "SELECT 42, 3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, 'u', 1, ";
    // Each case breaks the three texts in its own way: a missing or unreadable timestamp, array
    // entries without a body, text that is not JSON, an array where an object is expected and the
    // reverse, SQL NULL, and a user that is a number.
    for (const auto& [blocked, changed, comments] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"'{\"user\": \"a\"}'", "'{\"user\": \"a\", \"timestamp\": \"yesterday\"}'",
              "'[\"text\", {\"created\": 1}]'"},
             {"'not json'", "'[1]'", "'{\"body\": \"not in an array\"}'"},
             {"NULL", "'{\"user\": 5, \"timestamp\": \"2026-11-01 10:00:00\"}'", "NULL"}})
    {
        SCOPED_TRACE(blocked + " " + changed + " " + comments);
        // The replacement still has to take the batch size and the offset as parameters. Both are
        // at least 0 here, so the condition holds and DUAL yields exactly one row.
        catalogue.replace(dbc::sqlStatement<"GET_BLOCKED_ENTITIES_EXPORT_DATA">(),
                          columns + blocked + ", " + changed + ", " + comments + " FROM DUAL WHERE ? >= 0 AND ? >= 0");
        const std::vector<da::BlockedEntityExportData> rows =
            make().area<da::ICloudExportData>()->getBlockedEntitiesExportData(10, 0);
        // The row itself must survive; only its unreadable parts are dropped.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_FALSE(rows[0].blocked);
        EXPECT_FALSE(rows[0].lastChange);
        EXPECT_TRUE(rows[0].comments.empty());
    }
    // The counterpart with partly usable values: the time with a fraction is accepted, a type that
    // is text is dropped without losing the blocking, and a comment lacking its creation entry
    // keeps its body and edit.
    catalogue.replace(dbc::sqlStatement<"GET_BLOCKED_ENTITIES_EXPORT_DATA">(),
                      columns +
                          "'{\"user\": \"a\", \"timestamp\": \"2026-11-01 10:00:00.250\", \"type\": \"x\"}', NULL,"
                          "'[{\"body\": \"b\", \"edited\": {\"user\": \"e\", \"timestamp\": \"2026-11-03 09:00:00\"}}]'"
                          " FROM DUAL WHERE ? >= 0 AND ? >= 0");
    const std::vector<da::BlockedEntityExportData> rows =
        make().area<da::ICloudExportData>()->getBlockedEntitiesExportData(10, 0);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].blocked);
    EXPECT_FALSE(rows[0].blocked->type) << "a type that is not a number";
    ASSERT_EQ(rows[0].comments.size(), 1u);
    EXPECT_FALSE(rows[0].comments[0].created);
    ASSERT_TRUE(rows[0].comments[0].edited);
    EXPECT_EQ(rows[0].comments[0].edited->user, "e");
}

TEST_F(EdrExportData, RulesAndExclusionsWithTheirTargetsTagsAndDefinitions)
{
    // Rules 41 and 42 are two versions of family 40, with 41 no longer current, and rule 43 has no
    // family. Rule targets are stored under the family number, but rule tags under the rule's own
    // id. Type 5 marks rows of rules and type 6 those of exclusions, so number 42 can serve both.
    // The preparation is called before the generated exclusion is inserted, because preparing
    // empties those tables.
    query(
        "INSERT INTO rules (id, family_id, guid, name, xml, enabled, status, creator_uuid, actions, users_actions,"
        "access_group_id, modified_at) VALUES"
        "(42, 40, UNHEX('42424242424242424242424242424242'), 'custom', '<rule>mine</rule>', 1, 0,"
        " UNHEX('AAAAAAAA000000000000000000000001'), 3, 8, 3, '2026-11-01 10:00:00'),"
        "(43, NULL, UNHEX('43434343434343434343434343434343'), 'built-in', '<rule>shipped</rule>', 0, 0, NULL, 1, NULL,"
        " NULL, '2026-11-01 10:00:00'),"
        "(41, 40, UNHEX('41414141414141414141414141414141'), 'older', '<rule/>', 1, 1, NULL, 1, NULL, NULL, NOW());"
        "INSERT INTO object_targets (object_type, object_id, group_id) VALUES (5, 40, 10), (5, 40, 3), (6, 42, 3);"
        "INSERT INTO tags (id, name) VALUES (1, 'b'), (2, 'a');"
        "INSERT INTO object_tags (tag_id, object_id, object_type, removed) VALUES (1, 42, 5, 0), (2, 42, 5, 0),"
        "(1, 43, 5, 1), (2, 42, 6, 0);"
        "INSERT INTO exclusions (id, guid, name, comment, xml, enabled, state, creator_uuid) VALUES"
        "(42, UNHEX('E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4E4'), 'mine', 'why',"
        " '<rule><description/><definition><process><condition a=\"1\"/></process></definition></rule>', 1, 0,"
        " UNHEX('AAAAAAAA000000000000000000000001')),"
        "(43, NULL, 'broken', NULL, '<rule><definition>', 1, 0, UNHEX('AAAAAAAA000000000000000000000001')),"
        "(44, NULL, 'shipped', NULL, '<rule><definition/></rule>', 0, 0, NULL),"
        "(45, NULL, 'deleted', NULL, '<rule/>', 1, 1, NULL);"
        "INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (42, 40), (42, 43);"
        "CALL prepare_additional_tables_for_edr_data_export();"
        "INSERT INTO additional_exclusions_for_export (name, xml, access_group_id) VALUES"
        "('Safe_Module_Exclusion_1_2_3', '<rule><definition><process/></definition></rule>', 3);"
        "INSERT INTO additional_targets_for_export (exclusion_id, group_id)"
        " SELECT id, 10 FROM additional_exclusions_for_export;"
        "INSERT INTO additional_exclusions_to_rule_for_export (exclusion_id, rule_family_id)"
        " SELECT id, 40 FROM additional_exclusions_for_export");
    auto data = make();
    const da::RulesExclusionsExportCount counts =
        data.area<da::ICloudExportData>()->getRulesExclusionsExportDataCount();
    // Rule 41 has status 1 and is not counted, which leaves 42 and 43.
    EXPECT_EQ(counts.rules, 2u) << "the current versions";
    // Exclusion 45 has state 1 and is not counted, so 42, 43 and 44 remain, plus the generated
    // one.
    EXPECT_EQ(counts.exclusions, 4u) << "three stored, one generated";

    const std::vector<da::RuleExportData> ruleRows = data.area<da::ICloudExportData>()->getRulesExportData(10, 0);
    ASSERT_EQ(ruleRows.size(), 2u);
    const da::RuleExportData& custom = ruleRows[0];
    // A rule's export number is 2 * 10^12 plus its id; exclusions use 3 * 10^12 in the same way.
    EXPECT_EQ(custom.exportId, 2'000'000'000'042);
    EXPECT_EQ(custom.common.uuid, "42424242-4242-4242-4242-424242424242");
    EXPECT_TRUE(custom.common.enabled);
    EXPECT_EQ(custom.common.accessGroupUuid, "33333333-3333-3333-3333-333333333333");
    EXPECT_EQ(custom.common.authorUuid, kExportAuthor);
    EXPECT_NE(custom.common.created, 0);
    // The targets come in order of group id, 3 before 10, although 10 was inserted first.
    EXPECT_EQ(custom.common.targets, (std::vector<std::string>{"33333333-3333-3333-3333-333333333333",
                                                               "10101010-1010-1010-1010-101010101010"}));
    // Tags are sorted by name: "a" has the higher id but comes first.
    EXPECT_EQ(custom.common.tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(custom.actions, 3);
    EXPECT_EQ(custom.furtherActions, 8);
    EXPECT_EQ(custom.xmlDefinition, "<rule>mine</rule>");
    const da::RuleExportData& shipped = ruleRows[1];
    EXPECT_EQ(shipped.exportId, 2'000'000'000'043);
    // Rule 43 has no creator, which marks it as built-in, so its XML is withheld although the
    // table holds it.
    EXPECT_FALSE(shipped.xmlDefinition) << "a built-in rule";
    EXPECT_FALSE(shipped.furtherActions);
    EXPECT_TRUE(shipped.common.targets.empty());
    EXPECT_TRUE(shipped.common.tags.empty()) << "a removed tag";
    // The query text ends in a newline, so it is cut to the 36 characters of a uuid.
    EXPECT_EQ(shipped.common.accessGroupUuid,
              query("SELECT fnUuidToPrettyString(uuid) FROM clients_groups WHERE id = 1").substr(0, 36))
        << "no access group: the top group";

    std::vector<da::ExclusionExportData> exclusionRows =
        data.area<da::ICloudExportData>()->getExclusionsExportData(10, 0);
    ASSERT_EQ(exclusionRows.size(), 4u);
    const da::ExclusionExportData& mine = exclusionRows[0];
    EXPECT_EQ(mine.exportId, 3'000'000'000'042);
    EXPECT_EQ(mine.common.uuid, "e4e4e4e4-e4e4-e4e4-e4e4-e4e4e4e4e4e4");
    // The exclusion is linked to families 40 and 43. Family 40 leads to its current rule 42 and
    // not to 41, while rule 43 has no family and is found by its own id.
    EXPECT_EQ(mine.ruleUuids, (std::vector<std::string>{"42424242-4242-4242-4242-424242424242",
                                                        "43434343-4343-4343-4343-434343434343"}));
    EXPECT_EQ(mine.common.targets, (std::vector<std::string>{"33333333-3333-3333-3333-333333333333"}));
    EXPECT_EQ(mine.common.tags, (std::vector<std::string>{"a"}));
    EXPECT_EQ(mine.name, "mine");
    EXPECT_EQ(mine.description, "why");
    // Only the definition element is exported, without the surrounding rule and description, and
    // it is printed anew with tabs. The stored text has no such layout, so this string pins the
    // printer's output.
    EXPECT_EQ(mine.definition, "<definition>\n\t<process>\n\t\t<condition a=\"1\" />\n\t</process>\n</definition>\n");
    // Exclusion 43 has a creator, so it is its unparsable XML that empties the definition. One bad
    // body does not stop the batch.
    EXPECT_FALSE(exclusionRows[1].definition) << "not well-formed: exported as built-in";
    EXPECT_FALSE(exclusionRows[1].description);
    // This XML parses, but the exclusion has no creator.
    EXPECT_FALSE(exclusionRows[2].definition) << "built-in";
    const da::ExclusionExportData& generated = exclusionRows[3];
    // Ids of generated exclusions start no lower than 10^9, so their export numbers cannot meet
    // those of stored exclusions with smaller ids.
    EXPECT_GE(generated.exportId, 3'000'000'000'000 + 1'000'000'000) << "apart from the stored exclusions";
    EXPECT_EQ(generated.name, "Safe_Module_Exclusion_1_2_3");
    EXPECT_EQ(generated.common.targets, (std::vector<std::string>{"10101010-1010-1010-1010-101010101010"}));
    EXPECT_EQ(generated.ruleUuids, (std::vector<std::string>{"42424242-4242-4242-4242-424242424242"}));
    EXPECT_EQ(generated.definition, "<definition>\n\t<process />\n</definition>\n");

    // Stored and generated exclusions are paged as one list: skipping 42 and 43 leaves 44 and then
    // the generated one. The assignment also ends the use of the references taken above.
    exclusionRows = data.area<da::ICloudExportData>()->getExclusionsExportData(2, 2);
    ASSERT_EQ(exclusionRows.size(), 2u);
    EXPECT_EQ(exclusionRows[0].exportId, 3'000'000'000'044);

    // The clean-up, like the next preparation, leaves no generated exclusion behind.
    data.area<da::ICloudExportData>()->cleanUpAdditionalTablesForEdrDataExport();
    // Counts cannot be negative, so a sum of 0 proves all three tables empty with one query.
    EXPECT_EQ(query("SELECT (SELECT COUNT(*) FROM additional_exclusions_for_export) + (SELECT COUNT(*) FROM "
                    "additional_targets_for_export) + (SELECT COUNT(*) FROM additional_exclusions_to_rule_for_export)"),
              "0\n");
    // A row left by an interrupted export is imitated here, to show that preparing clears it too.
    query("INSERT INTO additional_exclusions_for_export (name, xml) VALUES ('left over', '<rule/>')");
    data.area<da::ICloudExportData>()->prepareAdditionalTablesForEdrDataExport();
    EXPECT_EQ(query("SELECT COUNT(*) FROM additional_exclusions_for_export"), "0\n");
}

TEST_F(EdrExportData, AGeneratedExclusionThatCannotBeStoredWholeLeavesNothing)
{
    // The insert stores two rows, so no single new id names the exclusion: neither row may stay behind as an
    // exclusion without its targets and rules, which would exclude everywhere.
    catalogue.replace(
        dbc::sqlStatement<"INSERT_ADDITIONAL_EXCLUSION_FOR_EXPORT">(),
        "INSERT INTO additional_exclusions_for_export (guid, name, comment, xml, enabled, access_group_id)"
        " SELECT ?, ?, ?, ?, ?, ? FROM (SELECT 1 UNION ALL SELECT 2) two");
    da::Exclusion exclusion;
    exclusion.definition.name = "Safe_Module_Exclusion";
    // With a family here and target 10 below, there would be rows for the linking tables as well,
    // so all three tables are checked afterwards.
    exclusion.ruleFamilyIds = {40};
    auto data = make();
    // The failure must reach the caller as a DomainError, and the rows already inserted must be
    // gone by then.
    EXPECT_THROW(
        data.area<da::ICloudExportData>()->insertAdditionalExclusionForEdrDataExport(exclusion, "<rule/>", 1, {10}),
        utils::DomainError);
    EXPECT_EQ(query("SELECT (SELECT COUNT(*) FROM additional_exclusions_for_export) + (SELECT COUNT(*) FROM "
                    "additional_targets_for_export) + (SELECT COUNT(*) FROM additional_exclusions_to_rule_for_export)"),
              "0\n");
}

TEST_F(EdrExportData, RulesWithSafeFlagConditionsAreListedForConversion)
{
    // Only rule 1 qualifies: rule 2 names the flag but has status 1, and rule 3 is current but
    // tests another property. Rule 2 is ruled out by its status, so it proves nothing about the
    // spelling "safe".
    query("INSERT INTO rules (id, family_id, guid, xml, status) VALUES"
          "(1, 10, UNHEX('01010101010101010101010101010101'),"
          " '<rule><definition><process><condition component=\"Halcyra\" property=\"Safe\" condition=\"is\" "
          "value=\"false\"/>"
          "</process></definition></rule>', 0),"
          "(2, 10, NULL, '<rule><condition component=\"Halcyra\" property=\"safe\"/></rule>', 1),"
          "(3, NULL, NULL, '<rule><condition component=\"Module\" property=\"name\"/></rule>', 0)");
    const std::vector<da::RuleToConvertForExport> found =
        make().area<da::ICloudExportData>()->getRulesToConvertForExport();
    ASSERT_EQ(found.size(), 1u) << "the current versions that name the safe flag";
    EXPECT_EQ(found[0].guid, utils::parseUuid("01010101010101010101010101010101"));
    EXPECT_EQ(found[0].familyId, 10);
    // The rule's XML comes along, since the conversion needs the condition itself.
    EXPECT_NE(found[0].text.find("Safe"), std::string::npos);
}

TEST_F(EdrExportData, TheCloudsLastAnswerIsKeptPerItem)
{
    auto data = make();
    // The fraction is there on purpose: .700 must be cut off and not rounded up, so 08:00:00 is
    // expected below.
    const utils::TimePoint when = *utils::parseSqlDateTime("2026-11-05 08:00:00.700");
    // The values are the export number, the kind, the time, the status and the message, as the
    // columns selected below show.
    data.area<da::ICloudExportData>()->setExportDataStatus({3'000'000'000'042, 1, when, 4, "refused"});
    data.area<da::ICloudExportData>()->setExportDataStatus(
        {3'000'000'000'042, 0, when, 2, ""});  // another kind, another item
    data.area<da::ICloudExportData>()->setExportDataStatus(
        {3'000'000'000'042, 1, when, 2, "taken"});  // the same answer again
    // Three calls leave two rows. Number and kind together identify an answer, so the third call
    // replaced status 4 and "refused" with 2 and "taken", while the row of kind 0 stayed.
    EXPECT_EQ(query("SELECT sequence, kind, export_time, status, message FROM edr_export_status ORDER BY kind"),
              "3000000000042\t0\t2026-11-05 08:00:00\t2\t\n3000000000042\t1\t2026-11-05 08:00:00\t2\ttaken\n");
    // One hour before the clock's zero point is a time that the call must reject with an error.
    EXPECT_THROW(data.area<da::ICloudExportData>()->setExportDataStatus(
                     {1, 1, utils::TimePoint{} - std::chrono::hours(1), 2, ""}),
                 utils::DomainError)
        << "a time before 1970 stores nothing";
    // The count is still 2, so the rejected answer left no partial row.
    EXPECT_EQ(query("SELECT COUNT(*) FROM edr_export_status"), "2\n");
}

}  // namespace
