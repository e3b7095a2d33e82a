#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>

#include "db/access/DataAreas.h"
#include "db/access/Exclusion.h"
#include "db/access/IConsoleExclusionsData.h"
#include "db/access/INotificationsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IRulesVersionsData.h"
#include "db/access/IStoredRulesData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

boost::uuids::uuid uuidOf(const char* text)
{
    return boost::uuids::string_generator()(std::string(text));
}

TEST(ExclusionRecordTest, ADefaultRecordIsEnabled)
{
    const da::Exclusion exclusion;
    EXPECT_TRUE(exclusion.enabled);
    EXPECT_EQ(exclusion.valueB, 1);
}

class ExclusionReadTest : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM rules; DELETE FROM exclusions; DELETE FROM exclusions_to_rule;");
    }
};

TEST_F(ExclusionReadTest, ADisabledExclusionReadsDisabledWithOneSummaryPerLinkedRule)
{
    query("INSERT INTO rules (id, family_id, name, category, xml, severity_score, status) VALUES "
          "(5, 5, 'Low', 'A', '', 20, 0), (6, 4, 'High', 'B', '', 90, 0), (7, 4, 'Old', 'B', '', 90, 1)");
    query("INSERT INTO exclusions (id, guid, name, comment, xml, enabled, state, value_b, value_c) VALUES "
          "(3, UNHEX('0FA1B2C3D4E54F608A7B9C0D1E2F3A4B'), 'Tools', NULL, '<rule/>', 0, 0, 4, 9)");
    query("INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (3, 5), (3, 4)");
    const std::optional<da::StoredExclusion> stored = make().area<da::IStoredRulesData>()->getExclusion(3);
    ASSERT_TRUE(stored);
    const da::Exclusion& exclusion = stored->exclusion;
    EXPECT_FALSE(exclusion.enabled);
    EXPECT_EQ(exclusion.guid, uuidOf("0fa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b"));
    EXPECT_EQ(exclusion.definition.name, "Tools");
    EXPECT_EQ(exclusion.definition.comment, "");
    EXPECT_EQ(exclusion.valueB, 4);
    EXPECT_EQ(exclusion.valueC, 9);
    EXPECT_EQ(stored->xml, "<rule/>");
    // Only current versions count; the family ids follow the summaries one to one.
    ASSERT_EQ(exclusion.rulesSummary.size(), 2u);
    EXPECT_EQ(exclusion.ruleFamilyIds, (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(exclusion.rulesSummary[0].ruleId, 6);
    EXPECT_EQ(exclusion.rulesSummary[0].severity, 3);
    EXPECT_EQ(exclusion.rulesSummary[1].ruleId, 5);
    EXPECT_EQ(exclusion.rulesSummary[1].severity, 1);
    EXPECT_EQ(exclusion.rulesSummary[1].status, 0);
    EXPECT_FALSE(make().area<da::IStoredRulesData>()->getExclusion(99));
}

// What the console's exclusion view shows comes from these fields: the row's own, its modification time and the
// linked rules' summaries, highest severity first; an exclusion of the server's own has no cloud ids.
TEST_F(ExclusionReadTest, AStoredExclusionReadsItsTimeTextsAndRuleSummaries)
{
    query("INSERT INTO rules (id, family_id, name, category, xml, severity_score, status) VALUES "
          "(5, 5, 'Low', 'A', '', 20, 0), (6, 4, 'High \"one\"', 'B', '', 90, 0)");
    query("INSERT INTO exclusions (id, guid, name, comment, xml, enabled, state, modified_at, category) "
          "VALUES (3, UNHEX('0FA1B2C3D4E54F608A7B9C0D1E2F3A4B'), 'Tools', 'for the build', '<rule/>', 0, "
          "0, '2024-05-06 07:08:09', 'Build')");
    query("INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (3, 5), (3, 4)");
    const std::optional<da::StoredExclusion> stored = make().area<da::IStoredRulesData>()->getExclusion(3);
    ASSERT_TRUE(stored);
    const da::Exclusion& exclusion = stored->exclusion;
    EXPECT_EQ(exclusion.id, 3);
    EXPECT_EQ(exclusion.author, "");
    EXPECT_EQ(exclusion.state, 0);
    EXPECT_FALSE(exclusion.enabled);
    const std::tm& at = exclusion.timestamp;
    EXPECT_EQ((std::vector<int>{at.tm_year, at.tm_mon, at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec}),
              (std::vector<int>{124, 4, 6, 7, 8, 9}));
    EXPECT_EQ(exclusion.definition.name, "Tools");
    EXPECT_EQ(exclusion.definition.comment, "for the build");
    EXPECT_EQ(exclusion.definition.category, "Build");
    EXPECT_FALSE(exclusion.definition.isAdvanced);
    EXPECT_EQ(exclusion.definition.advancedDefinition, "");
    EXPECT_FALSE(exclusion.exclusionUuid);
    EXPECT_TRUE(exclusion.targetUuids.empty());
    EXPECT_TRUE(exclusion.ruleUuids.empty());
    ASSERT_EQ(exclusion.rulesSummary.size(), 2u);
    struct Summary
    {
        std::int32_t ruleId, familyId, severity, score;
        const char* name;
        const char* category;
    };
    const Summary expected[] = {{6, 4, 3, 90, "High \"one\"", "B"}, {5, 5, 1, 20, "Low", "A"}};
    for (std::size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const da::ExclusionRuleSummary& summary = exclusion.rulesSummary[i];
        EXPECT_EQ(summary.ruleId, expected[i].ruleId);
        EXPECT_EQ(summary.ruleFamilyId, expected[i].familyId);
        EXPECT_EQ(summary.severity, expected[i].severity);
        EXPECT_EQ(summary.severityScore, expected[i].score);
        EXPECT_EQ(summary.name, expected[i].name);
        EXPECT_EQ(summary.author, "");
        EXPECT_EQ(summary.category, expected[i].category);
        EXPECT_EQ(summary.status, 0);
    }
}

// A resolve task for an exclusion covers the families its summaries name: rules in force (status 0 and 3) only.
TEST_F(ExclusionReadTest, OnlyRulesInForceGiveTheirFamilies)
{
    query("INSERT INTO rules (family_id, xml, status) VALUES (7, '', 0), (7, '', 3), (3, '', 0), (9, '', 2), "
          "(11, '', 1);"
          "INSERT INTO exclusions (id, name, comment, xml) VALUES (5, ' Build servers ', ' as typed ', '');"
          "INSERT INTO exclusions_to_rule VALUES (5, 7), (5, 3), (5, 9), (5, 11)");
    const std::optional<da::StoredExclusion> stored = make().area<da::IStoredRulesData>()->getExclusion(5);
    ASSERT_TRUE(stored);
    std::vector<std::int32_t> families = stored->exclusion.ruleFamilyIds;
    std::sort(families.begin(), families.end());
    EXPECT_EQ(families, (std::vector<std::int32_t>{3, 7, 7}));
    // The texts as typed: the task trims the name itself.
    EXPECT_EQ(stored->exclusion.definition.name, " Build servers ");
    EXPECT_EQ(stored->exclusion.definition.comment, " as typed ");

    // An exclusion whose rules are all gone names no family.
    query("INSERT INTO exclusions (id, name, xml) VALUES (8, 'Old', '')");
    const std::optional<da::StoredExclusion> old = make().area<da::IStoredRulesData>()->getExclusion(8);
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->exclusion.ruleFamilyIds.empty());
}

// Agents ask for the exclusions changed since the highest version they hold: every change must stamp its
// row above all the others, also a new exclusion and one whose own version lagged behind.
TEST_F(ExclusionReadTest, EveryChangeStampsItsExclusionAboveAllOthers)
{
    query("INSERT INTO exclusions (id, name, xml, enabled, state, version) VALUES (3, 'Old', '<rule/>', 1, 0, 7)");
    const auto current = [this] { return std::stoi(query("SELECT MAX(version) FROM exclusions")); };
    const auto versionOf = [this](int id) {
        return std::stoi(query("SELECT version FROM exclusions WHERE id = " + std::to_string(id)));
    };
    const da::DataAreas data = make();
    EXPECT_EQ(data.area<da::IRulesVersionsData>()->getExclusionsVersion(), 7);

    da::Exclusion exclusion;
    exclusion.definition.name = "New";
    const std::optional<int> created =
        data.area<da::IRulesEditingData>()->newExclusionForRule(exclusion, "<rule/>", {1}, nullptr);
    ASSERT_TRUE(created);
    const int id = *created;
    EXPECT_EQ(versionOf(id), 8);
    EXPECT_EQ(data.area<da::IRulesVersionsData>()->getExclusionsVersion(), 8);

    const struct
    {
        const char* what;
        std::function<bool()> change;
    } changes[] = {
        {"enabled",
         [&] { return data.area<da::INotificationsData>()->markExclusionsWithEnabled({id}, false, nullptr); }},
        {"changed",
         [&] {
             exclusion.id = id;
             exclusion.enabled = true;
             exclusion.definition.name = "Renamed";
             return data.area<da::IRulesEditingData>()->updateExclusion(exclusion, "<rule/>", {1}, false, nullptr);
         }},
        {"targets",
         [&] { return data.area<da::IConsoleExclusionsData>()->updateTargetsForExclusion(id, {1}, nullptr); }},
        {"deleted", [&] { return data.area<da::IRulesEditingData>()->deleteExclusions({id}, nullptr); }},
    };
    for (const auto& c : changes)
    {
        const int before = current();
        ASSERT_TRUE(c.change()) << c.what;
        EXPECT_EQ(versionOf(id), before + 1) << c.what;
        EXPECT_EQ(versionOf(3), 7) << c.what;
    }
}

// An agent drops what the change list gives without a body: a deleted exclusion comes that way to agents
// that hold exclusions, and not at all to a first read.
TEST_F(ExclusionReadTest, AgentsHearOfADeletedExclusionAsDisabledWithoutItsBody)
{
    query("INSERT INTO exclusions (id, name, xml, enabled, state, version) VALUES (3, 'Kept', 'K', 1, 0, 2), "
          "(4, 'Gone', 'G', 1, 0, 3)");
    query("INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (4, 9)");
    const da::DataAreas data = make();
    ASSERT_TRUE(data.area<da::IRulesEditingData>()->deleteExclusions({4}, nullptr));

    const da::ChangedRuleEngineData<da::ChangedExclusion> since =
        data.area<da::IRulesVersionsData>()->getExclusionsInfo(3);
    ASSERT_EQ(since.changed.size(), 1u);
    EXPECT_EQ(since.changed[0].id, 4);
    EXPECT_FALSE(since.changed[0].enabled);
    EXPECT_FALSE(since.changed[0].body.has_value());
    EXPECT_EQ(since.lastVersion, 4);

    const da::ChangedRuleEngineData<da::ChangedExclusion> first =
        data.area<da::IRulesVersionsData>()->getExclusionsInfo(0);
    ASSERT_EQ(first.changed.size(), 1u);
    EXPECT_EQ(first.changed[0].id, 3);
    EXPECT_EQ(first.changed[0].body, std::optional<std::string>("K"));
    EXPECT_TRUE(first.changed[0].enabled);
    // Its version counts all the same, so that the agent is not sent back for it.
    EXPECT_EQ(first.lastVersion, 4);
}

}  // namespace
