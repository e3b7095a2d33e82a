// The rules and exclusions that the cloud rule service owns: stored as ordinary rows found again by their cloud
// UUIDs, a new definition retiring the old row within its family, targets by group UUID, exclusions linked to
// the families of their rules, and removal of exactly what the cloud no longer lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>
#include <fmt/format.h>

#include "common/utils/ITimeSource.h"
#include "db/access/CloudOwnedDataCore.h"
#include "db/access/DataAreas.h"
#include "db/access/ICloudRulesData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

const boost::uuids::uuid kNrDefinitionA = boost::uuids::string_generator()("d1000000-0000-4000-8000-000000000001");
const boost::uuids::uuid kNrDefinitionB = boost::uuids::string_generator()("d2000000-0000-4000-8000-000000000002");
const boost::uuids::uuid kNrRule1 = boost::uuids::string_generator()("e1000000-0000-4000-8000-000000000001");
const boost::uuids::uuid kNrRule2 = boost::uuids::string_generator()("e2000000-0000-4000-8000-000000000002");
const boost::uuids::uuid kNrExclusion = boost::uuids::string_generator()("f1000000-0000-4000-8000-000000000001");
const boost::uuids::uuid kNrSales = boost::uuids::string_generator()("a2000000-0000-0000-0000-000000000050");
constexpr int kNrCloudRuleType = 24;
constexpr int kNrCloudExclusionType = 25;

da::Rule nrCloudRule(const boost::uuids::uuid& definition, const boost::uuids::uuid& rule, std::int32_t actions,
                     std::vector<boost::uuids::uuid> targets = {})
{
    da::Rule record;
    record.cloudIds = std::make_pair(definition, rule);
    record.actions = actions;
    record.xml = fmt::format("<rule actions=\"{}\"/>", actions);
    record.enabled = true;
    record.targetUuids = std::move(targets);
    return record;
}

class NimbraRules : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM nimbra_rules; DELETE FROM nimbra_exclusions; DELETE FROM rules; DELETE FROM exclusions;"
              "DELETE FROM exclusions_to_rule; DELETE FROM object_targets; DELETE FROM clients_groups WHERE id = 50;"
              "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type) VALUES"
              " (50, 1, 'Sales', UNHEX('a2000000000000000000000000000050'), 1, 0)");
    }

    da::DataAreas makeCloud()
    {
        return da::DataAreas(da::makeCloudOwnedDataCore(&connections, nullptr, nullptr, 10, &catalogue, log,
                                                        utils::defaultTimeSource()));
    }

    // id = family?, status, actions, xml of every rule row, oldest first.
    static std::string rules()
    {
        return query("SELECT r.id = r.family_id, r.status, r.actions, r.xml, HEX(nr.rule_uuid) FROM rules r JOIN "
                     "nimbra_rules nr ON nr.rule_id = r.id ORDER BY r.id");
    }
};

TEST_F(NimbraRules, RulesAreStoredUpdatedAndReplacedByANewDefinition)
{
    auto cloud = makeCloud();
    ASSERT_TRUE(cloud.area<da::ICloudRulesData>()->insertOrUpdateNimbraRule(
        nrCloudRule(kNrDefinitionA, kNrRule1, 0x1, {kNrSales})));
    EXPECT_EQ(rules(), "1\t3\t1\t<rule actions=\"1\"/>\tE1000000000040008000000000000001\n");
    EXPECT_EQ(query(fmt::format("SELECT group_id FROM object_targets WHERE object_type = {}", kNrCloudRuleType)),
              "50\n");

    // The same definition again: only the actions change, and the targets follow.
    ASSERT_TRUE(
        cloud.area<da::ICloudRulesData>()->insertOrUpdateNimbraRule(nrCloudRule(kNrDefinitionA, kNrRule1, 0x401)));
    EXPECT_EQ(rules(), "1\t3\t1025\t<rule actions=\"1\"/>\tE1000000000040008000000000000001\n");
    EXPECT_EQ(query(fmt::format("SELECT COUNT(*) FROM object_targets WHERE object_type = {}", kNrCloudRuleType)),
              "0\n");

    // A new definition: the old row is retired and the new one joins its family.
    ASSERT_TRUE(
        cloud.area<da::ICloudRulesData>()->insertOrUpdateNimbraRule(nrCloudRule(kNrDefinitionB, kNrRule1, 0x8)));
    EXPECT_EQ(rules(), "1\t1\t1025\t<rule actions=\"1\"/>\tE1000000000040008000000000000001\n"
                       "0\t3\t8\t<rule actions=\"8\"/>\tE1000000000040008000000000000001\n");
    EXPECT_EQ(query("SELECT COUNT(DISTINCT family_id) FROM rules"), "1\n");

    // The local variant keeps its rules itself.
    EXPECT_FALSE(
        make().area<da::ICloudRulesData>()->insertOrUpdateNimbraRule(nrCloudRule(kNrDefinitionA, kNrRule2, 0x1)));
}

TEST_F(NimbraRules, OnlyWhatTheCloudNoLongerListsIsRemoved)
{
    auto cloud = makeCloud();
    ASSERT_TRUE(
        cloud.area<da::ICloudRulesData>()->insertOrUpdateNimbraRule(nrCloudRule(kNrDefinitionA, kNrRule1, 0x1)));
    ASSERT_TRUE(
        cloud.area<da::ICloudRulesData>()->insertOrUpdateNimbraRule(nrCloudRule(kNrDefinitionB, kNrRule2, 0x1)));
    ASSERT_TRUE(cloud.area<da::ICloudRulesData>()->removeNotPresentNimbraRules({kNrRule1}));
    EXPECT_EQ(query("SELECT HEX(nr.rule_uuid), r.status FROM rules r JOIN nimbra_rules nr ON nr.rule_id = r.id "
                    "ORDER BY r.id"),
              "E1000000000040008000000000000001\t3\nE2000000000040008000000000000002\t1\n");
    ASSERT_TRUE(cloud.area<da::ICloudRulesData>()->removeNotPresentNimbraRules({}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules WHERE status <> 1"), "0\n");
}

TEST_F(NimbraRules, ExclusionsAreLinkedToTheirRulesFamiliesAndRemovedWithTheirLinks)
{
    auto cloud = makeCloud();
    ASSERT_TRUE(
        cloud.area<da::ICloudRulesData>()->insertOrUpdateNimbraRule(nrCloudRule(kNrDefinitionA, kNrRule1, 0x1)));
    da::Exclusion exclusion;
    exclusion.exclusionUuid = kNrExclusion;
    exclusion.definition.isAdvanced = true;
    exclusion.definition.advancedDefinition = "<exclusion/>";
    exclusion.ruleUuids = {kNrRule1, kNrRule2};  // the second rule is unknown here
    exclusion.targetUuids = {kNrSales};
    ASSERT_TRUE(cloud.area<da::ICloudRulesData>()->insertOrUpdateNimbraExclusion(exclusion));
    EXPECT_EQ(query("SELECT e.xml, e.is_advanced, e.state FROM exclusions e"), "<exclusion/>\t1\t0\n");
    EXPECT_EQ(query("SELECT etr.rule_family_id = r.family_id FROM exclusions_to_rule etr JOIN rules r"), "1\n");
    EXPECT_EQ(query(fmt::format("SELECT group_id FROM object_targets WHERE object_type = {}", kNrCloudExclusionType)),
              "50\n");

    // A changed body updates the one row.
    exclusion.definition.advancedDefinition = "<exclusion changed=\"1\"/>";
    ASSERT_TRUE(cloud.area<da::ICloudRulesData>()->insertOrUpdateNimbraExclusion(exclusion));
    EXPECT_EQ(query("SELECT xml FROM exclusions"), "<exclusion changed=\"1\"/>\n");

    ASSERT_TRUE(cloud.area<da::ICloudRulesData>()->removeNotPresentNimbraExclusions({kNrExclusion}));
    EXPECT_EQ(query("SELECT state FROM exclusions"), "0\n");
    ASSERT_TRUE(cloud.area<da::ICloudRulesData>()->removeNotPresentNimbraExclusions({}));
    EXPECT_EQ(query("SELECT state FROM exclusions"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM exclusions_to_rule"), "0\n");
}

}  // namespace
