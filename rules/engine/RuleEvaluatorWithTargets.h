#pragma once

#include <memory>
#include <vector>

#include "rules/engine/IRuleEvaluator.h"

namespace rules
{

class ITargetsForRulesAndExclusionsHandler;
class RuleEvaluator;

// Limits an evaluator, batch by batch, to the rules and exclusions whose targets include the batch's
// computer or one of the groups above it. A rule family or exclusion known by UUID applies everywhere;
// one with an empty target list applies nowhere.
class RuleEvaluatorWithTargets final : public IRuleEvaluator
{
public:
    RuleEvaluatorWithTargets(std::unique_ptr<RuleEvaluator> inner, ITargetsForRulesAndExclusionsHandler& targets);
    ~RuleEvaluatorWithTargets() override;

    bool consume(events::BaseEvent& event) override;
    void flush() override;
    bool checkState() override;
    void resetProcessCaches() override;
    void beginEvaluation(IReporting& reporting, utils::ConfigurationManager& configuration, groups::INodePtr computer,
                         std::int32_t targetOs, events::IEventsConsumer& consumer) override;
    void endEvaluation() override;
    // The caller's filters, and always the filter of the batch's computer as well.
    void setRuleFilters(std::vector<Filter> filters) override;
    void logMemoryUsage() override;

    Filter getRulesFilter(groups::INodePtr computer);

private:
    std::unique_ptr<RuleEvaluator> m_inner;
    ITargetsForRulesAndExclusionsHandler& m_targets;
};

}  // namespace rules
