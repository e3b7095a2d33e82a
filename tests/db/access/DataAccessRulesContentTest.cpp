/*
 * Exercises the storing, versioning, tagging, translating and reading of rules and exclusions
 * against the database. Most tests store a rule through the fixture's store(), which calls
 * updateRuleByGuid, then compare raw SQL output or what the reading areas return. The GUID decides
 * which family a rule joins: the same body keeps the stored version, and a new body adds a row
 * that supersedes it. In the rows, status 0 is the current version, 1 a superseded one and 2 a
 * removed one. Tests that need rows the interfaces would not produce plant them by SQL.
 */
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include "db/SQLException.h"
#include "db/access/GroupRecords.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IContentTranslationsData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IRulesVersionsData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/Rule.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

boost::uuids::uuid uuid(const char* text)
{
    return boost::uuids::string_generator()(text);
}

// The same GUID in two spellings: dashed for the string parser, and bare lower-case hex for UNHEX
// in statements and for comparison with LOWER(HEX(...)). Change both together.
constexpr const char* kGuidText = "44444444-0000-0000-0000-000000000001";
constexpr const char* kGuidHex = "44444444000000000000000000000001";

class DataAccessRulesContent : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // Every test starts without rules, so counts and unfiltered SELECTs see only its own rows.
        // mitre_techniques and diagnostic_tasks are not emptied here, so tests using them filter
        // by id or clear the table themselves.
        query("DELETE FROM rules; DELETE FROM rule_references; DELETE FROM rule_mitre_techniques; DELETE FROM tags;"
              "DELETE FROM object_tags; DELETE FROM tags_localization; DELETE FROM rule_localization;"
              "DELETE FROM translation_resources; DELETE FROM exclusions; DELETE FROM exclusions_to_rule;"
              "DELETE FROM object_targets");
    }

    // Each call gives the same GUID, so storing the result twice concerns one rule family. A test
    // that wants a separate rule must set another guid.
    da::RuleToStore rule(const std::u16string& name = u"Rule")
    {
        da::RuleToStore result;
        result.name = name;
        result.message = u"message";
        result.category = u"Test";
        result.severityScore = 70;
        result.guid = uuid(kGuidText);
        result.actions = 0x400;
        result.mitreIds = {"T1059"};
        result.accessGroupUuid = da::rootGroupUuid;
        return result;
    }

    // Stores the rule; the ids it got, and whether it was stored.
    std::tuple<int, int, bool> store(const da::DataAreas& data, const da::RuleToStore& stored, const std::string& xml,
                                     std::uint32_t flags = 8, bool valid = true)
    {
        // Aims the rule at group 1 with replacing switched off, so only a rule's first store sets
        // its targets. A rule id above 0 is taken as stored.
        const sql_common::RuleIds ids = data.area<da::IRulesEditingData>()->updateRuleByGuid(
            stored, xml, valid, {1}, da::RuleFlags(flags), false, nullptr, 1200u);
        return {ids.ruleId, ids.ruleFamilyId, ids.ruleId > 0};
    }
};

// A new rule is stored with its description, actions and flags, enabled when valid.
TEST_F(DataAccessRulesContent, ANewRuleKeepsItsCategoryActionsSeverityAndFlags)
{
    auto data = make();
    auto stored = rule();
    stored.category = u"AUTO_GENERATED";
    stored.actions = 128;
    stored.severityScore = 20;
    ASSERT_TRUE(std::get<2>(store(data, stored, "<rule>1</rule>", 4)));
    // query() returns the client's text: columns parted by tabs and a line end after each row,
    // which the expected strings must match exactly.
    EXPECT_EQ(query("SELECT category, actions, flags, enabled, severity_score, xml FROM rules"),
              "AUTO_GENERATED\t128\t4\t1\t20\t<rule>1</rule>\n");
}

TEST_F(DataAccessRulesContent, ARuleIsVersionedByItsGuid)
{
    auto data = make();
    const auto [first, family, created] = store(data, rule(), "<rule>1</rule>");
    ASSERT_TRUE(created);
    // The first version's own id becomes the family id, and later versions keep that number while
    // getting new ids.
    EXPECT_EQ(first, family);
    // Targets are held under the family id, not the version id, so they need no rewriting when a
    // new version arrives.
    EXPECT_EQ(query("SELECT object_id, group_id FROM object_targets WHERE object_type = 5"),
              std::to_string(family) + "\t1\n");
    EXPECT_EQ(query("SELECT mitre_id FROM rule_mitre_techniques"), "T1059\n");
    EXPECT_EQ(query("SELECT access_group_id FROM rules"), "1\n");  // the root group's UUID

    // The same body: the stored version stays; other flags are written to it.
    const auto [same, sameFamily, kept] = store(data, rule(), "<rule>1</rule>", 9);
    EXPECT_TRUE(kept);
    EXPECT_EQ(same, first);
    // Still one row, with its flags changed from 8 to 9: flags do not count as part of the body
    // that decides on a new version.
    EXPECT_EQ(query("SELECT COUNT(*), MAX(flags) FROM rules"), "1\t9\n");

    // A removed rule with the same body comes back as it was.
    query("UPDATE rules SET status = 2, enabled = 0");
    std::get<2>(store(data, rule(), "<rule>1</rule>", 9));
    EXPECT_EQ(query("SELECT COUNT(*), MAX(status) FROM rules"), "1\t0\n");

    // A new body: a new version of the family that keeps the stored enabled state and creator.
    query("UPDATE rules SET enabled = 1, creator_uuid = UNHEX('55555555000000000000000000000005')");
    const auto [second, secondFamily, updated] = store(data, rule(), "<rule>2</rule>");
    EXPECT_TRUE(updated);
    EXPECT_NE(second, first);
    EXPECT_EQ(secondFamily, family);
    // The first column tells whether the row is the new version. The old row reads 0 with status
    // 1, the new one 1 with status 0, and both show enabled 1 and the creator set by the UPDATE
    // above.
    EXPECT_EQ(query("SELECT id = " + std::to_string(second) + ", status, enabled, family_id = " +
                    std::to_string(family) + ", LOWER(HEX(creator_uuid)) FROM rules ORDER BY id"),
              "0\t1\t1\t1\t55555555000000000000000000000005\n1\t0\t1\t1\t55555555000000000000000000000005\n");

    // Not valid: the new version is disabled.
    std::get<2>(store(data, rule(), "<rule>3</rule>", 8, false));
    // The version before was enabled, so this shows that an invalid body overrides the enabled
    // state a new version otherwise inherits.
    EXPECT_EQ(query("SELECT enabled, valid FROM rules ORDER BY id DESC LIMIT 1"), "0\t0\n");

    const auto ids = data.area<da::IStoredRulesData>()->findRuleIdWhereGuid(log, uuid(kGuidText));
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->ruleFamilyId, family);
    EXPECT_FALSE(
        data.area<da::IStoredRulesData>()->findRuleIdWhereGuid(log, uuid("44444444-0000-0000-0000-000000000002")));
    EXPECT_TRUE(log.contains("Error getting IDs for rule (guid: 44444444-0000-0000-0000-000000000002)"));
}

TEST_F(DataAccessRulesContent, AVersionThatCannotBeStoredLeavesTheStoredRuleAsItWas)
{
    // The stored version is planted by SQL rather than by store(), which gives it a known id and
    // leaves no technique rows to consider.
    query(std::string("INSERT INTO rules (id, family_id, xml, guid, status, enabled) VALUES (7, 7, '<rule>1</rule>', "
                      "UNHEX('") +
          kGuidHex + "'), 0, 1)");
    const int first = 7;
    auto data = make();
    // The techniques are written last, after the stored version was superseded and the new one inserted.
    catalogue.replace(dbc::sqlStatement<"INSERT_MITRE_ID_WITH_RULE_ID">(),
                      "INSERT INTO no_such_table (rule_id, mitre_id) VALUES (?, ?)");
    // rule() carries the technique T1059, so the broken statement is reached and throws. By then
    // the old row has been superseded, so finding id 7 at status 0 afterwards proves that the
    // whole change was rolled back.
    EXPECT_THROW(store(data, rule(), "<rule>2</rule>"), dbc::SQLException);
    EXPECT_EQ(query("SELECT id, status, xml FROM rules"), std::to_string(first) + "\t0\t<rule>1</rule>\n");
    // A new rule that cannot be stored leaves no row behind either.
    auto other = rule();
    // An unknown GUID takes the path of a new rule, with no older version to supersede. The count
    // of 1 is the row with id 7.
    other.guid = uuid("44444444-0000-0000-0000-000000000003");
    EXPECT_THROW(store(data, other, "<rule>3</rule>"), dbc::SQLException);
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), "1\n");
}

TEST_F(DataAccessRulesContent, TargetsGivenToReplaceAreTakenAlsoForAnUnchangedBody)
{
    auto data = make();
    // The body is the same in every call, so any change the test sees comes from the targets and
    // the replace flag alone.
    const auto storeAimed = [&](const std::vector<int>& targets, bool replace) {
        return data.area<da::IRulesEditingData>()
            ->updateRuleByGuid(rule(), "<rule>1</rule>", true, targets, da::RuleFlags(8), replace, nullptr, boost::none)
            .ruleId;
    };
    const auto targets = [&] { return query("SELECT group_id FROM object_targets WHERE object_type = 5 ORDER BY 1"); };
    const auto revision = [&] { return query("SELECT revision FROM rules"); };
    const int id = storeAimed({1}, false);  // a new rule takes its targets whatever is asked
    EXPECT_EQ(targets(), "1\n");
    const std::string first = revision();

    // The same body with other targets: the same version, the new targets, a new revision for the agents.
    EXPECT_EQ(storeAimed({3, 2, 3}, true), id);
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), "1\n");
    EXPECT_EQ(targets(), "2\n3\n");
    const std::string moved = revision();
    // std::stoi stops at the line end that query() leaves on the number. Without a higher
    // revision, a reader asking for rules changed since its last one would miss the new targets.
    EXPECT_GT(std::stoi(moved), std::stoi(first));

    // The same targets again, or targets not to be replaced: nothing changes.
    storeAimed({2, 3}, true);
    storeAimed({4}, false);
    EXPECT_EQ(targets(), "2\n3\n");
    EXPECT_EQ(revision(), moved);
}

TEST_F(DataAccessRulesContent, UsersActionsOfARuleWithoutMaliciousTargetAreDropped)
{
    auto data = make();
    std::get<2>(store(data, rule(), "<rule>1</rule>"));
    query("UPDATE rules SET users_actions = 5");
    std::get<2>(store(data, rule(), "<rule>2</rule>"));
    // The value 5 was written to the first version only, so the second row's 5 shows that a new
    // version inherits it.
    EXPECT_EQ(query("SELECT users_actions FROM rules ORDER BY id"), "5\n5\n");

    auto none = rule();
    none.maliciousTarget = 3;
    std::get<2>(store(data, none, "<rule>3</rule>"));
    // With maliciousTarget 3 the new version gets NULL instead of inheriting the 5 of the version
    // before.
    EXPECT_EQ(query("SELECT users_actions FROM rules ORDER BY id DESC LIMIT 1"), "NULL\n");
}

TEST_F(DataAccessRulesContent, LongNamesAreCutWithoutSplittingASurrogatePair)
{
    auto data = make();
    // 255 letters and a character outside the BMP: the pair would straddle the 256-unit limit.
    std::u16string name(255, u'a');
    name += u"\U0001F600";
    std::get<2>(store(data, rule(name), "<rule/>"));
    // The name is 255 + 2 = 257 UTF-16 units long. A cut at 256 would keep half of the pair, so
    // the whole character goes and 255 letters remain.
    EXPECT_EQ(query("SELECT CHAR_LENGTH(name) FROM rules"), "255\n");
}

TEST_F(DataAccessRulesContent, StatusTagsAndCountsOfInstalledRules)
{
    auto data = make();
    const auto [id, family, ok] = store(data, rule(), "<rule/>");
    ASSERT_TRUE(ok);
    const std::vector<da::RuleStatusAndFlags> statuses = data.area<da::IStoredRulesData>()->getInternalRulesStatus();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].guid, uuid(kGuidText));
    // The severity is derived from the score: the 70 set by rule() reads back as level 3.
    EXPECT_EQ(statuses[0].severity, 3);
    EXPECT_EQ(statuses[0].actions, 0x400);
    EXPECT_TRUE(statuses[0].enabled);

    EXPECT_TRUE(data.area<da::IObjectTagsData>()->setTagsForObject({"New", "Ransomware"}, id,
                                                                   ah::DatabaseObjectType::Rule, nullptr));
    // The count follows the "New" tag. It is 1 while the rule carries the tag and 0 once the tags
    // are set again without it, because setTagsForObject replaces the whole set instead of adding
    // to it.
    EXPECT_EQ(data.area<da::IStoredRulesData>()->getNewOrUpdatedRulesCount(), 1);
    EXPECT_TRUE(
        data.area<da::IObjectTagsData>()->setTagsForObject({"Ransomware"}, id, ah::DatabaseObjectType::Rule, nullptr));
    EXPECT_EQ(data.area<da::IObjectTagsData>()->getTagsForObject(id, ah::DatabaseObjectType::Rule),
              std::vector<std::string>{"Ransomware"});
    EXPECT_EQ(data.area<da::IStoredRulesData>()->getNewOrUpdatedRulesCount(), 0);

    EXPECT_TRUE(data.area<da::IRulesEditingData>()->markRuleWithEnabled(id, false, nullptr));
    // Already in that state is no failure; a rule that does not exist is.
    EXPECT_TRUE(data.area<da::IRulesEditingData>()->markRuleWithEnabled(id, false, nullptr));
    EXPECT_FALSE(data.area<da::IRulesEditingData>()->markRuleWithEnabled(id + 1000, true, nullptr));
    // Removing keeps the row and sets status 2, so getRuleStatus still finds the rule, whereas an
    // id that was never stored gives an empty optional.
    EXPECT_TRUE(data.area<da::IRulesEditingData>()->markRuleWithRemoved(id, family, nullptr));
    const std::optional<da::RuleStatusAndFlags> status = data.area<da::IStoredRulesData>()->getRuleStatus(id);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 2);
    EXPECT_FALSE(status->enabled);
    EXPECT_FALSE(data.area<da::IStoredRulesData>()->getRuleStatus(id + 1000));
}

TEST_F(DataAccessRulesContent, TheConsoleFindsARuleByIdNameAndFamilyOrNothing)
{
    auto data = make();
    const auto [first, family, created] = store(data, rule(u"Watched"), "<rule>1</rule>");
    ASSERT_TRUE(created);
    const int second = std::get<0>(store(data, rule(u"Watched"), "<rule>2</rule>"));
    // The author is set on the first version but read below through the second, so getRule has to
    // look it up by family.
    data.area<da::IConsoleRulesData>()->setRuleAuthor(first, "Alice");

    const std::optional<da::Rule> read = data.area<da::IConsoleRulesData>()->getRule(second);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ruleFamilyId, family);
    EXPECT_EQ(read->name, "Watched");
    EXPECT_EQ(read->author, "Alice") << "the author is kept on the family's first version";
    EXPECT_FALSE(data.area<da::IConsoleRulesData>()->getRule(second + 1000));

    // Both versions are named "Watched". The name must lead to the current version, not to the
    // superseded one.
    EXPECT_EQ(data.area<da::IConsoleRulesData>()->checkIfRuleExists("Watched"), std::optional<std::int32_t>(second));
    EXPECT_FALSE(data.area<da::IConsoleRulesData>()->checkIfRuleExists("Unknown"));
    EXPECT_EQ(data.area<da::IConsoleRulesData>()->getRecentRuleIdByFamilyId(family),
              std::optional<std::int32_t>(second));
    EXPECT_FALSE(data.area<da::IConsoleRulesData>()->getRecentRuleIdByFamilyId(family + 1000));
    // The name is listed once although two rows of the family carry it.
    EXPECT_EQ(data.area<da::IConsoleRulesData>()->getRulesNames(), std::vector<std::string>{"Watched"});
    EXPECT_EQ(data.area<da::IConsoleRulesData>()->getRuleUnresolvedDetectionsCount(second), 0);
    EXPECT_TRUE(data.area<da::IConsoleRulesData>()->getRulesBasicInfo({}).empty());
    // Unlike the lookups by name and family, this one takes ids and also returns a superseded
    // version.
    ASSERT_EQ(data.area<da::IConsoleRulesData>()->getRulesBasicInfo({first, second}).size(), 2u);
    EXPECT_TRUE(data.area<da::IConsoleRulesData>()->updateRuleUsersActions(second, 3));
    EXPECT_FALSE(data.area<da::IConsoleRulesData>()->updateRuleUsersActions(second + 1000, 3));
}

TEST_F(DataAccessRulesContent, TranslatedTextsAreWrittenInChunksAndQuoted)
{
    auto data = make();
    std::vector<da::RuleLocalization> texts;
    for (int part = 0; part < 1001; ++part)
        texts.push_back({uuid(kGuidText), part, 3, u"it's \"quoted\" \\ text"});
    data.area<da::IContentTranslationsData>()->updateRuleLocalizationBatch(texts);
    // The three texts compared show that all 1001 rows arrived with quotes and GUID intact. The
    // stored text has one backslash; the client doubles it in its output, hence two in the
    // expected text.
    EXPECT_EQ(query("SELECT COUNT(*), MIN(text), LOWER(HEX(MIN(rule_guid))) FROM rule_localization"),
              std::string("1001\tit's \"quoted\" \\\\ text\t") + kGuidHex + "\n");

    // SetUp emptied the tags table, so no tag named "Ransomware" exists to attach the translation
    // to. The call logs this and writes nothing.
    data.area<da::IContentTranslationsData>()->updateTagsLocalization({{u"Ransomware", 3, u"R"}});
    EXPECT_TRUE(log.contains("No tags to update translations for"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM tags_localization"), "0\n");

    // The id T1 occurs twice in one batch: the later name wins, and the repeated key raises no
    // error.
    data.area<da::IContentTranslationsData>()->updateMitreTechniques({{"T1", "One"}, {"T1", "One again"}});
    EXPECT_EQ(query("SELECT id, name FROM mitre_techniques WHERE id = 'T1'"), "T1\tOne again\n");
}

TEST_F(DataAccessRulesContent, TranslationResourcesAreReplacedAsAWhole)
{
    auto data = make();
    query("INSERT INTO translation_resources VALUES (1, 0, 'a'), (1, 3, 'b'), (1, 4, 'c')");
    // Languages 0, 3 and 4 are stored but 5 is not, so a language counts as newly added. After the
    // update below, which writes all four, the answer turns false.
    EXPECT_TRUE(data.area<da::IContentTranslationsData>()->wasNewLanguageAdded());
    std::vector<da::TranslationResource> resources;
    for (std::int32_t language : {0, 3, 4, 5})
        resources.push_back({2, language, "text 'two'"});
    data.area<da::IContentTranslationsData>()->updateTranslations(resources);
    EXPECT_FALSE(data.area<da::IContentTranslationsData>()->wasNewLanguageAdded());
    // Resource 1 was not in the new list and is gone, while resource 2 is reported once although
    // it has four language rows.
    EXPECT_EQ(data.area<da::IContentTranslationsData>()->getPresentTranslationResources(),
              std::vector<std::int64_t>{2});
    // Four rows means that the three planted ones were deleted, not merely added to.
    EXPECT_EQ(query("SELECT COUNT(*), MIN(text) FROM translation_resources"), "4\ttext 'two'\n");
}

TEST_F(DataAccessRulesContent, DuplicatedBuiltInExclusionsAreFoundAndDeleted)
{
    auto data = make();
    query("INSERT INTO exclusions (id, guid, name, xml) VALUES (1, UNHEX('" + std::string(kGuidHex) +
          "'), 'a', ''),"
          "(2, UNHEX('" +
          std::string(kGuidHex) +
          "'), 'b', ''),"
          "(3, UNHEX('" +
          std::string(kGuidHex) +
          "'), 'c', '');"
          "INSERT INTO exclusions (id, guid, name, xml, creator_uuid) VALUES (4, UNHEX('" +
          std::string(kGuidHex) + "'), 'by a user', '', UNHEX('55555555000000000000000000000005'))");
    const std::vector<int> duplicated = data.area<da::IStoredRulesData>()->getDuplicatedInternalExclusions();
    // Of the three built-in rows sharing a GUID, the lowest id is kept and 2 and 3 are reported.
    // Row 4 has the same GUID but also a creator, so it is not counted among them.
    EXPECT_EQ(duplicated, (std::vector<int>{2, 3}));
    EXPECT_TRUE(data.area<da::IRulesEditingData>()->deleteExclusions(duplicated, nullptr));
    const std::vector<da::ExclusionState> states = data.area<da::IStoredRulesData>()->getInternalExclusionsStates();
    // Deleting marks rows instead of removing them: rows 1, 2 and 3 are still listed, the last two
    // with state 1. The user's row 4 is left out of the built-in states.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].state, 0);
    EXPECT_EQ(states[1].state, 1);
    EXPECT_EQ(states[2].state, 1);
}

}  // namespace

namespace
{

TEST_F(DataAccessRulesContent, RulesChangedSinceARevisionAndTheRulesOfTheirFamilies)
{
    query("DELETE FROM diagnostic_tasks");
    // Family 10 got a new version at revision 7 (the old one is replaced); 20 was removed at 8; 30 is older.
    query("INSERT INTO rules (id, family_id, xml, enabled, status, flags, users_actions, revision) VALUES "
          "(10, 10, '<old/>', 1, 1, 0, NULL, 3), (11, 10, '<new/>', 1, 0, 4, 4294967297, 7), "
          "(20, 20, '<gone/>', 1, 2, 0, NULL, 8), (30, 30, '<r/>', 1, 0, 0, NULL, 2)");
    query("INSERT INTO diagnostic_tasks (id, rule_id, is_active, created, last_update) VALUES "
          "(5, 11, 1, NOW(), NOW())");
    auto data = make();
    EXPECT_EQ(data.area<da::IRulesVersionsData>()->getCurrentRulesRevision(), 8) << "the newest revision of any rule";

    // The bound is exclusive and falls between the planted revisions: 7 and 8 are returned, while
    // 2 and 3 are not. The superseded row 10 therefore stays out although its family changed.
    da::ChangedRuleEngineData<da::ChangedRule> changed =
        data.area<da::IRulesVersionsData>()->getRulesListChangedSinceVersion(5);
    EXPECT_EQ(changed.lastVersion, 8);
    ASSERT_EQ(changed.changed.size(), 2u);
    const da::ChangedRule& renewed = changed.changed[0];
    EXPECT_EQ(renewed.id, 11);
    EXPECT_EQ(renewed.familyId, 10);
    EXPECT_TRUE(renewed.enabled);
    EXPECT_EQ(renewed.flags, 4);
    // The stored 4294967297 is 2^32 + 1, so its low 32 bits leave 1.
    EXPECT_EQ(renewed.usersActions, std::optional<std::int32_t>(1));  // cut to 32 bits
    EXPECT_EQ(renewed.body, std::optional<std::string>("<new/>"));
    ASSERT_TRUE(renewed.diagnosticTask);
    EXPECT_EQ(renewed.diagnosticTask->taskId, 5);
    EXPECT_TRUE(renewed.diagnosticTask->isActive);
    EXPECT_EQ(changed.changed[1].id, 20);
    // The row still has enabled = 1. The false comes from status 2, so readers need not know about
    // the status to stop using the rule.
    EXPECT_FALSE(changed.changed[1].enabled) << "a removed rule is no longer enabled";
    EXPECT_FALSE(changed.changed[1].usersActions);
    EXPECT_EQ(changed.changed[1].body, std::optional<std::string>("<gone/>"));
    EXPECT_FALSE(changed.changed[1].diagnosticTask);

    // Asking from 8 does not return the rule at revision 8 itself, so a reader can pass back the
    // lastVersion it received without getting the same rules again.
    changed = data.area<da::IRulesVersionsData>()->getRulesListChangedSinceVersion(8);
    EXPECT_EQ(changed.lastVersion, 8) << "nothing newer: the reader stays where it was";
    EXPECT_TRUE(changed.changed.empty());

    // All versions of a family count, including the superseded 10 and the removed 20. Family 30
    // was not asked for.
    EXPECT_EQ(data.area<da::IStoredRulesData>()->getAllRulesIdsFromFamilyIds({10, 20}),
              (std::unordered_set<int>{10, 11, 20}));
    EXPECT_TRUE(data.area<da::IStoredRulesData>()->getAllRulesIdsFromFamilyIds({}).empty())
        << "no family names no rule";
}

TEST_F(DataAccessRulesContent, WithoutRulesTheRevisionIsZero)
{
    // SetUp has emptied the rules table, so there is no newest revision to read. The result must
    // be 0, not an error.
    EXPECT_EQ(make().area<da::IRulesVersionsData>()->getCurrentRulesRevision(), 0);
}

}  // namespace
