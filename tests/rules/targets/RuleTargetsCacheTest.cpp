/*
 * Checks the cache of rule and exclusion targets against an in-memory store and an in-memory group
 * tree. The fixture fills both, and each test creates a cache from them, changes the cache, the
 * store or the tree, and then looks at what the cache answers before and after a reload. Failures
 * are scripted on the store or caused by a factory that throws. The last test covers the ancestor
 * walk, which needs only linked nodes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include <boost/uuid/string_generator.hpp>

#include "db/SQLException.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/DataAreas.h"
#include "db/access/IDataAccessFactory.h"
#include "db/access/RulesContentRecords.h"
#include "db/mysql/MySQLException.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "rules/targets/RuleTargets.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeObjectTargetsData.h"
#include "support/FakeTreeNode.h"
#include "support/RecordingReporter.h"

namespace rule_targets_cache_test
{

// Pads the decimal id with zeros to the twelve digits of the last UUID group: 42 is preceded by
// ten zeros. Different non-negative ids therefore give different UUIDs; a negative id would put a
// minus sign into the text.
boost::uuids::uuid uuidOf(int id)
{
    return boost::uuids::string_generator()("11111111-0000-0000-0000-" +
                                            std::string(12 - std::to_string(id).size(), '0') + std::to_string(id));
}

// A node with a parent, for the ancestor chain.
class ChildNode : public vqtest::FakeTreeNode
{
public:
    ChildNode(int id, groups::INodePtr parent)
        : vqtest::FakeTreeNode(id, da::NodeInfo(u"node", uuidOf(id))), m_parent(std::move(parent))
    {
    }
    groups::INodePtr getParent() const override { return m_parent; }

private:
    groups::INodePtr m_parent;
};

class Groups : public vqtest::FakeGroupsManager
{
public:
    // Searches the nodes one by one and compares UUIDs. A node erased from the map is no longer
    // found, which is how a test makes a target disappear.
    groups::INodePtr findByUuid(const boost::uuids::uuid& uuid) override
    {
        for (const auto& [id, node] : nodes)
            if (node->getKey().uuid == uuid)
                return node;
        return nullptr;
    }
};

class Unreachable : public da::IDataAccessFactory
{
public:
    // Fails as soon as the data areas are requested, so a cache built on this factory gets no
    // store to read from at all.
    da::DataAreas create(int) override
    {
        throw dbc::my_sql::MySQLException("Can't connect to MySQL server", "HY000", 2003, "");
    }
};

// The stored targets as the database hands them: each family's or exclusion's ids in ascending order.
class StoredTargets : public vqtest::FakeObjectTargetsData
{
public:
    da::TargetsByRules getTargetsForAllRules() override
    {
        // The script comes before the return, so that a refusal set up by a test ends the call and
        // no rows are handed out.
        script.call<da::TargetsByRules>("getTargetsForAllRules");
        return rules;
    }
    da::TargetsByExclusions getTargetsForAllExclusions() override
    {
        script.call<da::TargetsByExclusions>("getTargetsForAllExclusions");
        return exclusions;
    }

    // Public and returned as they stand at the time of the call, so a test can change the stored
    // state between two loads.
    da::TargetsByRules rules;
    da::TargetsByExclusions exclusions;
};

class RuleTargetsCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Rule family 7 on groups 2 and 3, family 8 on group 4, exclusion 7 on group 5.
        data->rules = {{7, {2, 3}}, {8, {4}}};
        // Id 7 is both a rule family and an exclusion, with different groups, so a cache that
        // mixed the two kinds would give a wrong answer.
        data->exclusions = {{7, {5}}};
        for (int id : {2, 3, 4, 5})
            groups.nodes[id] = std::make_shared<vqtest::FakeTreeNode>(id, da::NodeInfo(u"g", uuidOf(id)));
    }

    da::DataAreaSupplier<da::IObjectTargetsData> stored()
    {
        // The supplier captures the fixture and shares its store: what a test changes in the store
        // later is seen by the next reload.
        return [this] { return std::shared_ptr<da::IObjectTargetsData>(data); };
    }

    std::shared_ptr<StoredTargets> data = std::make_shared<StoredTargets>();
    vqtest::RecordingReporter reporter;
    Groups groups;
};

TEST_F(RuleTargetsCacheTest, TheCacheHoldsTheTargetsOfRuleFamiliesAndExclusionsApart)
{
    auto cache = rules::createTargetsForRulesAndExclusionsHandler(reporter, stored(), groups, false);
    EXPECT_EQ(cache->getRuleFamilyTargets(7), (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(cache->getRuleFamilyTargets(8), (std::vector<std::int32_t>{4}));
    EXPECT_EQ(cache->getExclusionTargets(7), (std::vector<std::int32_t>{5}));
    EXPECT_TRUE(cache->getRuleFamilyTargets(99).empty());
    EXPECT_TRUE(cache->getExclusionTargetUuids(99).empty());

    groups.nodes.erase(3);  // a target whose node is gone has no UUID
    EXPECT_EQ(cache->getRuleFamilyTargetUuids(7), (std::vector<boost::uuids::uuid>{uuidOf(2)}));
    // UUIDs without a node are dropped: 42 is unknown, 4 is found, and the fallback 1 stays out of
    // the result. The next call resolves nothing, so there the fallback ids 1 and 6 are the
    // answer.
    EXPECT_EQ(cache->toTargetIds({uuidOf(42), uuidOf(4)}, {1}), (std::vector<std::int32_t>{4}));
    EXPECT_EQ(cache->toTargetIds({uuidOf(42)}, {1, 6}), (std::vector<std::int32_t>{1, 6}));

    // The setters change what the cache holds and leave the fake store as it was, so the reload
    // below brings back exclusion 7 on group 5 and drops family 9.
    cache->setRuleFamilyTargets(9, {2});
    cache->setExclusionTargets(7, {});
    EXPECT_EQ(cache->getRuleFamilyTargets(9), (std::vector<std::int32_t>{2}));
    EXPECT_TRUE(cache->getExclusionTargets(7).empty());
    EXPECT_TRUE(reporter.contains("Updating targets for rule with family ID 9"));

    // A reload takes the database's state again.
    data->exclusions[8] = {2};
    ASSERT_TRUE(cache->reload());
    EXPECT_TRUE(cache->getRuleFamilyTargets(9).empty());
    EXPECT_EQ(cache->getExclusionTargets(7), (std::vector<std::int32_t>{5}));
    EXPECT_EQ(cache->getExclusionTargets(8), (std::vector<std::int32_t>{2}));
}

TEST_F(RuleTargetsCacheTest, TheReadOnlyCacheIgnoresTheSettersAndAFailedReloadKeepsWhatWasThere)
{
    auto readOnly = rules::createTargetsForRulesAndExclusionsHandler(reporter, stored(), groups, true);
    readOnly->setRuleFamilyTargets(7, {});
    EXPECT_EQ(readOnly->getRuleFamilyTargets(7), (std::vector<std::int32_t>{2, 3}));

    // A half of a reload that the database refuses keeps what it held; the other half goes its own way.
    auto cache = rules::createTargetsForRulesAndExclusionsHandler(reporter, stored(), groups, false);
    // The store changes only after the cache has loaded. With the exclusions refused, family 7
    // moves to group 4, while exclusion 7 keeps group 5 although the stored exclusions are now
    // empty.
    data->rules = {{7, {4}}};
    data->exclusions.clear();
    data->script.refuse("getTargetsForAllExclusions");
    EXPECT_FALSE(cache->reload());
    EXPECT_TRUE(reporter.contains("Could not reload targets for exclusions from the database"));
    EXPECT_EQ(cache->getRuleFamilyTargets(7), (std::vector<std::int32_t>{4}));
    EXPECT_EQ(cache->getExclusionTargets(7), (std::vector<std::int32_t>{5}));
    // Now the rules are refused too. The cache keeps group 4 from the previous reload, not the
    // emptied store and not the first state.
    data->rules.clear();
    data->script.refuse("getTargetsForAllRules");
    EXPECT_FALSE(cache->reload());
    EXPECT_EQ(cache->getRuleFamilyTargets(7), (std::vector<std::int32_t>{4}));

    Unreachable unreachable;
    // Creation is stricter than a reload: with nothing loaded before, the failure is thrown
    // instead of returned as false. The inner handler checks the message and rethrows, so that the
    // outer check still sees the exception type.
    EXPECT_THROW(
        {
            try
            {
                rules::createTargetsForRulesAndExclusionsHandler(
                    reporter, da::supplyDataArea<da::IObjectTargetsData>(unreachable), groups, false);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "Could not load targets for rules or exclusions.");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(reporter.contains("Could not reload targets for rules from the database"));
}

TEST_F(RuleTargetsCacheTest, AncestorIdsRunFromTheNodeUpToTheRoot)
{
    auto root = std::make_shared<vqtest::FakeTreeNode>(1, da::NodeInfo(u"root", uuidOf(1)));
    auto group = std::make_shared<ChildNode>(10, root);
    auto computer = std::make_shared<ChildNode>(100, group);
    // The starting node comes first and the root last: 100, its parent 10, then 1, which ends the
    // walk. A null node gives an empty list.
    EXPECT_EQ(rules::collectAncestorGroupIds(computer), (std::vector<std::int32_t>{100, 10, 1}));
    EXPECT_TRUE(rules::collectAncestorGroupIds(nullptr).empty());
}

}  // namespace rule_targets_cache_test
