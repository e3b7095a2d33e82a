/*
 * Checks the evaluator made by createEvaluatorWithTargets, which limits rules and exclusions to
 * the computers they are targeted at. The fixture adds four rules with the same condition and
 * different families, so the names of those that alarm show directly what targeting let through.
 * consumeOne sends a rename by a new process, and alarmedRules returns the names recorded since
 * its last call and empties the recorder.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>

#include "events/model/FileRenameEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "rules/model/Rule.h"
#include "support/FakeTargetsForRulesAndExclusions.h"
#include "support/FakeTreeNode.h"

#include "EngineTestKit.h"

namespace
{

// A node of the groups tree under a given parent.
class ChildNode final : public vqtest::FakeTreeNode
{
public:
    ChildNode(int id, groups::INodePtr parent) : FakeTreeNode(id, da::NodeInfo{}), m_parent(std::move(parent)) {}
    // Gives the way up from the computer to its group, so a rule targeted at group 10 can reach
    // computer 11.
    groups::INodePtr getParent() const override { return m_parent; }

private:
    groups::INodePtr m_parent;
};

class TargetsTest : public ::testing::Test
{
protected:
    TargetsTest()
    {
        // Rules by family: 100 targets the computer's parent group, 200 an unrelated group, 300 nothing;
        // the fourth rule is a cloud rule known by UUIDs.
        targets.families = {{100, {10}}, {200, {99}}, {300, {}}};
        const std::string definition = vqtest::processIs("cmd.exe");
        add("parent group", rules::RuleId{1}, rules::RuleId{100});
        add("unrelated group", rules::RuleId{2}, rules::RuleId{200});
        add("no targets", rules::RuleId{3}, rules::RuleId{300});
        const auto uuid = boost::uuids::string_generator()("0b7c1a52-6f2d-4a63-9d1e-51d8a6f0c3b4");
        // Its family has no entry in the targets, yet the tests expect it to alarm for whatever
        // computer is given.
        add("cloud", rules::RuleId{uuid}, rules::RuleId{uuid});
    }

    // A void function of its own because the ASSERT macros return from the function they stand in,
    // which a constructor does not allow.
    void add(const std::string& name, rules::RuleId id, rules::RuleId family)
    {
        ASSERT_EQ(kit.add(vqtest::ruleXml(name, {"TriggerDetection"}, vqtest::processIs("cmd.exe")), id, true,
                          std::nullopt, family),
                  std::nullopt);
    }

    // Names come in the order of the alarms. They are copied before the recorder is cleared, so a
    // second call without new events returns an empty list.
    std::vector<std::u16string> alarmedRules()
    {
        std::vector<std::u16string> names;
        for (const auto* alarm : kit.out.ofType<events::RuleActivatedAlarmEvent>())
            names.push_back(alarm->description->name);
        kit.out.clear();
        return names;
    }

    void consumeOne(rules::IRuleEvaluator& evaluator)
    {
        // A fresh key each time keeps alarms already raised for one process from hiding a rule in
        // the next check.
        events::FileRenameEvent event(vqtest::makeProcess(next++, u"C:\\cmd.exe"), {});
        evaluator.consume(event);
    }

    vqtest::EngineKit kit;
    vqtest::FakeTargetsForRulesAndExclusions targets;
    std::shared_ptr<vqtest::FakeTreeNode> group = std::make_shared<vqtest::FakeTreeNode>(10, da::NodeInfo{});
    // Must stay declared after group: members are initialised in declaration order, and this one
    // takes group as its parent.
    std::shared_ptr<ChildNode> computer = std::make_shared<ChildNode>(11, group);
    std::int64_t next = 1;
};

TEST_F(TargetsTest, RulesOfTheComputersGroupsAndCloudRulesApply)
{
    auto evaluator = kit.engine->createEvaluatorWithTargets(targets, computer, 3, kit.out);
    consumeOne(*evaluator);
    // Family 100 targets node 10, the computer's parent. Family 200 targets 99, which is not above
    // it, and family 300 targets nothing.
    EXPECT_EQ(alarmedRules(), (std::vector<std::u16string>{u"parent group", u"cloud"}));

    // A new batch for a computer of no group: only the cloud rule.
    auto loner = std::make_shared<vqtest::FakeTreeNode>(50, da::NodeInfo{});
    evaluator->beginEvaluation(kit.log, *kit.configuration, loner, 3, kit.out);
    consumeOne(*evaluator);
    EXPECT_EQ(alarmedRules(), (std::vector<std::u16string>{u"cloud"}));

    // After the batch every rule applies again.
    evaluator->endEvaluation();
    evaluator->beginEvaluation(kit.log, *kit.configuration, nullptr, 3, kit.out);
    // Without a computer the decorator adds no filter of its own, so the inner list stays unfiltered.
    evaluator->setRuleFilters({});
    consumeOne(*evaluator);
    EXPECT_EQ(alarmedRules().size(), 4u);
}

TEST_F(TargetsTest, CallerFiltersAddToTheComputersFilter)
{
    auto evaluator = kit.engine->createEvaluatorWithTargets(targets, computer, 3, kit.out);
    rules::Filter notCloud;
    // The cloud rule has no integer id and reports -1, so this predicate drops just that one.
    notCloud.rulePredicate = [](const rules::RulePtr& rule) { return rule->databaseId() != -1; };
    evaluator->setRuleFilters({notCloud});
    consumeOne(*evaluator);
    // The caller's filter does not replace targeting; otherwise the rules of families 200 and 300
    // would alarm too.
    EXPECT_EQ(alarmedRules(), (std::vector<std::u16string>{u"parent group"}));
}

TEST_F(TargetsTest, ExclusionsApplyOnlyWhereTheyAreTargeted)
{
    ASSERT_TRUE(kit.addExclusion(vqtest::ruleXml("x", {}, vqtest::processIs("cmd.exe")), rules::RuleId{70}));
    ASSERT_TRUE(kit.engine->attachExclusions(rules::RuleId{1}, {rules::RuleId{70}}));
    for (const bool targeted : {false, true})
    {
        // Node 11 is the computer itself and 12 is a node outside its path, so the exclusion
        // applies only in the second pass.
        targets.exclusions[70] = targeted ? std::vector<std::int32_t>{11} : std::vector<std::int32_t>{12};
        auto evaluator = kit.engine->createEvaluatorWithTargets(targets, computer, 3, kit.out);
        consumeOne(*evaluator);
        const auto names = alarmedRules();
        // Looks for one name instead of comparing the list, since the cloud rule, which has no
        // exclusion, alarms as well.
        const bool ruleAlarmed = std::find(names.begin(), names.end(), u"parent group") != names.end();
        EXPECT_EQ(ruleAlarmed, !targeted);
    }
}

}  // namespace
