/*
 * Checks the filter that selects extended incident rules. Its rule predicate must agree with
 * isExtendedIncidentRule(), while its exclusion predicate also accepts rules the first one
 * refuses.
 */
#include "rules/extended/ExtendedIncidentRulesFilter.h"

#include <gtest/gtest.h>

#include "rules/model/Rule.h"

namespace
{

// The type held in parameters decides the kind of rule: std::monostate makes a single-event rule,
// a sequence or threshold definition an extended one. The silent flag must not influence the
// choice.
std::shared_ptr<const rules::Rule> ruleWith(vqr::ExtendedIncidentRuleDefinition definition, bool silent = false)
{
    rules::RuleMetadata metadata;
    metadata.name = u"Rule";
    metadata.flag = silent;
    metadata.parameters = std::move(definition);
    return std::make_shared<const rules::Rule>(1, 1, metadata, rules::OperationConditionTable{}, 0, false);
}

TEST(ExtendedIncidentRulesFilter, SelectsSequenceAndThresholdRulesWithAllTheirExclusions)
{
    struct Case
    {
        const char* what;
        std::shared_ptr<const rules::Rule> rule;
        bool extended;
    };
    // A definition with its step fields filled in, next to the default one in the table: both must
    // count as extended.
    vqr::sequence::SequenceRuleDefinition laterStep;
    laterStep.stepIndex = 2;
    laterStep.stepCount = 3;
    const Case cases[] = {
        {"single-event rule", ruleWith(std::monostate{}), false},
        {"silent single-event rule", ruleWith(std::monostate{}, true), false},
        {"sequence rule", ruleWith(vqr::sequence::SequenceRuleDefinition{}), true},
        {"later step of a sequence", ruleWith(laterStep), true},
        {"threshold rule", ruleWith(vqr::threshold::ThresholdRuleDefinition{}), true},
    };

    const rules::Filter filter = vqr::getExtendedIncidentRulesFilter();
    // The loop calls both predicates, so the test stops here if either is unset.
    ASSERT_TRUE(filter.rulePredicate);
    ASSERT_TRUE(filter.exclusionPredicate);
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.rule->isExtendedIncidentRule(), c.extended) << c.what;
        EXPECT_EQ(filter.rulePredicate(c.rule), c.extended) << c.what;
        EXPECT_TRUE(filter.exclusionPredicate(c.rule)) << c.what;
    }
}

TEST(ExtendedIncidentRulesFilter, TakesRulesTheEngineStillOwnsMutably)
{
    // The engine keeps its rules as shared_ptr<Rule>; the predicates must take them as they are.
    rules::RuleMetadata metadata;
    metadata.parameters = vqr::threshold::ThresholdRuleDefinition{};
    auto rule = std::make_shared<rules::Rule>(1, 1, metadata, rules::OperationConditionTable{}, 0, false);
    const rules::Filter filter = vqr::getExtendedIncidentRulesFilter();
    EXPECT_TRUE(filter.rulePredicate(rule));
    // Null is a valid argument for both predicates: the rule predicate refuses it, the exclusion
    // predicate accepts it.
    EXPECT_FALSE(filter.rulePredicate(nullptr));
    EXPECT_TRUE(filter.exclusionPredicate(nullptr));
}

}  // namespace
