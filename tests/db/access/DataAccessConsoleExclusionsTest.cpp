#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/uuid/string_generator.hpp>

#include "db/access/AuditActor.h"
#include "db/access/Exclusion.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IBlockedHashesData.h"
#include "db/access/IConsoleExclusionsData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IRulesVersionsData.h"
#include "db/access/IStoredRulesData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

const boost::uuids::uuid kAnalyst = boost::uuids::string_generator()("5a5a5a5a-0000-0000-0000-000000000001");
const boost::uuids::uuid kGuid = boost::uuids::string_generator()("e1e1e1e1-0000-0000-0000-000000000001");

class DataAccessConsoleExclusions : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM rules; DELETE FROM exclusions; DELETE FROM exclusions_to_rule; DELETE FROM object_targets;"
              "DELETE FROM clients_groups WHERE id > 1;"
              "INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (5, 1, 'Servers', 1),"
              " (12, 5, 'db01', 0);"
              // Two rule families: 10 with two versions (the older replaced), 20 with one.
              "INSERT INTO rules (id, family_id, name, xml, status, revision) VALUES (10, 10, 'A', '<rule/>', 1, 3),"
              " (11, 10, 'A', '<rule/>', 0, 4), (20, 20, 'B', '<rule/>', 0, 5)");
    }

    da::Exclusion exclusion(const std::string& name, std::vector<std::int32_t> families)
    {
        da::Exclusion record;
        record.guid = kGuid;
        record.definition.name = name;
        record.definition.category = "Exclusion";
        record.creatorUuid = kAnalyst;
        record.editorUuid = kAnalyst;
        record.valueB = 5;
        record.ruleFamilyIds = std::move(families);
        return record;
    }

    int store(const da::DataAreas& data, const da::Exclusion& record, const std::vector<int>& targets)
    {
        const std::optional<int> id =
            data.area<da::IRulesEditingData>()->newExclusionForRule(record, "<rule>body</rule>", targets, &actor);
        EXPECT_TRUE(id);
        return id.value_or(-1);
    }

    std::string audit()
    {
        return query("SELECT object_id, second_id, object_type, operation, status, HEX(user_uuid) = "
                     "'5A5A5A5A000000000000000000000001' FROM action_history ORDER BY id");
    }

    da::AuditActor actor{kAnalyst, [this] { ++written; }};
    int written = 0;
};

TEST_F(DataAccessConsoleExclusions, ANewExclusionIsStoredWithItsTargetsFamiliesAndRecords)
{
    const auto data = make();
    const int id = store(data, exclusion("Backup", {10, 20}), {5, 12});
    ASSERT_GT(id, 0);
    EXPECT_EQ(written, 1);
    const std::string i = std::to_string(id);
    EXPECT_EQ(audit(), i + "\t-1\t6\t1\t0\t1\n" + i + "\t10\t6\t70\t0\t1\n" + i + "\t20\t6\t70\t0\t1\n");
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 6 ORDER BY group_id"), "5\n12\n");

    const std::optional<da::StoredExclusion> read = data.area<da::IStoredRulesData>()->getExclusion(id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->exclusion.valueB, 5);
    EXPECT_EQ(read->exclusion.ruleFamilyIds, (std::vector<std::int32_t>{10, 20}));
    EXPECT_EQ(data.area<da::IObjectAccessGroupsData>()->getObjectAccessGroup(id, ah::DatabaseObjectType::Exclusion),
              std::optional<int>(5));

    EXPECT_EQ(data.area<da::IConsoleExclusionsData>()->getExclusionIdByUuid(kGuid), std::optional<int>(id));

    EXPECT_EQ(data.area<da::IAlarmFloodData>()->getExclusionRuleFamilyIds(id), (std::vector<std::int32_t>{10, 20}));
    const std::vector<std::pair<std::int32_t, std::string>> bodies =
        data.area<da::IAlarmFloodData>()->getEnabledExclusionsBody();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], (std::pair<std::int32_t, std::string>{id, "<rule>body</rule>"}));

    const std::vector<da::Target> targets = data.area<da::IConsoleExclusionsData>()->getTargetsDetailsForExclusion(id);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1].id, 12);
    EXPECT_EQ(targets[1].parentId, 5);
}

TEST_F(DataAccessConsoleExclusions, DeletedExclusionsLeaveNamesLookupsAndAccessGroups)
{
    const auto data = make();
    const int kept = store(data, exclusion("Kept", {10}), {});
    const int gone = store(data, exclusion("Gone", {10}), {});
    query("DELETE FROM action_history");
    ASSERT_TRUE(data.area<da::IRulesEditingData>()->deleteExclusions({gone}, &actor));
    EXPECT_EQ(audit(), std::to_string(gone) + "\t-1\t6\t3\t0\t1\n");
    EXPECT_FALSE(data.area<da::IRulesEditingData>()->deleteExclusions({9999}, nullptr)) << "nothing was deleted";

    EXPECT_EQ(data.area<da::IConsoleExclusionsData>()->getExclusionsNames(), (std::vector<std::string>{"Kept"}));
    EXPECT_EQ(data.area<da::IConsoleExclusionsData>()->getExclusionIdByUuid(kGuid), std::optional<int>(kept))
        << "the deleted one with the same guid is not found";
    EXPECT_FALSE(data.area<da::IConsoleExclusionsData>()->getExclusionIdByUuid(boost::uuids::uuid{}));
    EXPECT_FALSE(
        data.area<da::IObjectAccessGroupsData>()->getObjectAccessGroup(gone, ah::DatabaseObjectType::Exclusion));
}

TEST_F(DataAccessConsoleExclusions, AnUpdateRecordsOnlyWhatChanged)
{
    const auto data = make();
    const int id = store(data, exclusion("Backup", {10, 20}), {5, 12});
    query("DELETE FROM action_history");
    const std::string version = query("SELECT version FROM exclusions");

    da::Exclusion same = exclusion("Backup", {20, 10});
    same.id = id;
    ASSERT_TRUE(data.area<da::IRulesEditingData>()->updateExclusion(same, "<rule>body</rule>", {12, 5}, true, &actor));
    EXPECT_EQ(audit(), "") << "same row, same families and the same targets in another order";
    EXPECT_EQ(query("SELECT version FROM exclusions"), version);

    da::Exclusion changed = exclusion("Backup", {20, 30});
    changed.id = id;
    ASSERT_TRUE(data.area<da::IRulesEditingData>()->updateExclusion(changed, "<rule>body</rule>", {5}, true, &actor));
    const std::string i = std::to_string(id);
    EXPECT_EQ(audit(), i + "\t10\t6\t71\t0\t1\n" + i + "\t30\t6\t70\t0\t1\n" + i + "\t-1\t6\t121\t0\t1\n");
    EXPECT_NE(query("SELECT version FROM exclusions"), version);
    EXPECT_EQ(query("SELECT rule_family_id FROM exclusions_to_rule ORDER BY 1"), "20\n30\n");
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 6"), "5\n");

    changed.definition.name = "Renamed";
    ASSERT_TRUE(data.area<da::IRulesEditingData>()->updateExclusion(changed, "<rule>other</rule>", {}, false, &actor));
    EXPECT_EQ(query("SELECT name, xml, value_c FROM exclusions"), "Renamed\t<rule>other</rule>\t0\n");
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 6"), "5\n")
        << "targets stay unless asked for";

    changed.id = id + 100;
    query("DELETE FROM action_history");
    EXPECT_FALSE(data.area<da::IRulesEditingData>()->updateExclusion(changed, "<rule/>", {}, false, &actor));
    EXPECT_EQ(audit(), "");
}

TEST_F(DataAccessConsoleExclusions, RuleTargetsAreReplacedForTheWholeFamilyInOneStep)
{
    const auto data = make();
    query("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (5, 10, 1), (5, 20, 1)");
    EXPECT_EQ(data.area<da::IConsoleExclusionsData>()->updateTargetsForRule(10, {5, 12}, &actor),
              std::optional<int>(10));
    EXPECT_EQ(query("SELECT object_id, group_id FROM object_targets ORDER BY 1, 2"), "10\t5\n10\t12\n20\t1\n");
    EXPECT_EQ(query("SELECT id FROM rules WHERE revision > 5 ORDER BY id"), "10\n11\n")
        << "every version of the family is stamped for the agents";
    EXPECT_EQ(audit(), "10\t-1\t5\t121\t0\t1\n");

    const std::optional<std::vector<da::Target>> details =
        data.area<da::IConsoleExclusionsData>()->getTargetsDetailsForRule(11);
    ASSERT_TRUE(details);
    ASSERT_EQ(details->size(), 2u);
    EXPECT_EQ((*details)[0].name, "Servers");

    query("DELETE FROM action_history");
    EXPECT_FALSE(data.area<da::IConsoleExclusionsData>()->updateTargetsForRule(999, {5}, &actor));
    EXPECT_FALSE(data.area<da::IConsoleExclusionsData>()->getTargetsDetailsForRule(999));
    EXPECT_EQ(query("SELECT COUNT(*) FROM object_targets"), "3\n");
}

TEST_F(DataAccessConsoleExclusions, ExclusionTargetsAreReplacedWithANewVersion)
{
    const auto data = make();
    const int id = store(data, exclusion("Backup", {10}), {1});
    query("DELETE FROM action_history");
    const std::string version = query("SELECT version FROM exclusions");
    ASSERT_TRUE(data.area<da::IConsoleExclusionsData>()->updateTargetsForExclusion(id, {12}, &actor));
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 6"), "12\n");
    EXPECT_NE(query("SELECT version FROM exclusions"), version);
    EXPECT_EQ(audit(), std::to_string(id) + "\t-1\t6\t121\t0\t1\n");
    ASSERT_TRUE(data.area<da::IConsoleExclusionsData>()->updateTargetsForExclusion(id, {}, nullptr));
    EXPECT_EQ(query("SELECT COUNT(*) FROM object_targets WHERE object_type = 6"), "0\n");
}

// Agents and the server's engine take the greatest version as the exclusions' version: a new exclusion and
// a change to an older one both move it.
TEST_F(DataAccessConsoleExclusions, NewAndChangedExclusionsRaiseTheExclusionsVersion)
{
    const auto data = make();
    const int older = store(data, exclusion("Older", {10}), {1});
    query("UPDATE exclusions SET version = 7");
    const std::int32_t start = data.area<da::IRulesVersionsData>()->getExclusionsVersion();
    EXPECT_EQ(start, 7);
    store(data, exclusion("Newer", {20}), {1});
    const std::int32_t afterNew = data.area<da::IRulesVersionsData>()->getExclusionsVersion();
    EXPECT_GT(afterNew, start);
    ASSERT_TRUE(data.area<da::IConsoleExclusionsData>()->updateTargetsForExclusion(older, {12}, nullptr));
    EXPECT_GT(data.area<da::IRulesVersionsData>()->getExclusionsVersion(), afterNew);
}

TEST_F(DataAccessConsoleExclusions, RemovingARuleVersionUnbindsOnlyAFamilyLeftWithoutAVersionInForce)
{
    const auto data = make();
    store(data, exclusion("On both", {10, 20}), {});
    ASSERT_TRUE(data.area<da::IRulesEditingData>()->markRuleWithRemoved(10, 0, nullptr))
        << "the replaced version of family 10";
    EXPECT_EQ(query("SELECT rule_family_id FROM exclusions_to_rule ORDER BY 1"), "10\n20\n");
    ASSERT_TRUE(data.area<da::IRulesEditingData>()->markRuleWithRemoved(20, 0, nullptr));
    EXPECT_EQ(query("SELECT rule_family_id FROM exclusions_to_rule ORDER BY 1"), "10\n")
        << "family 20 has no version left; family 10 keeps its exclusion";
}

TEST_F(DataAccessConsoleExclusions, BannedHashVersionsAreNeverHandedOutTwice)
{
    const auto data = make();
    std::vector<std::int32_t> reserved[4];
    {
        std::vector<std::thread> threads;
        for (auto& list : reserved)
            threads.emplace_back([&data, &list] {
                for (int i = 0; i < 200; ++i)
                    list.push_back(data.core().reserveBannedHashesVersion());
            });
        for (auto& thread : threads)
            thread.join();
    }
    std::set<std::int32_t> distinct;
    for (const auto& list : reserved)
        distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), 800u);
    EXPECT_EQ(data.area<da::IBlockedHashesData>()->getBannedHashesVersion(std::nullopt), *distinct.rbegin());
}

}  // namespace
