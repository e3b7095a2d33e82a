/*
 * Puts a filter built from a batch's computer in front of another evaluator and forwards the
 * remaining calls unchanged. The filter is set at construction if the inner evaluator already has
 * a computer, set again by each beginEvaluation, added to the filters a caller sets during a
 * batch, and removed by endEvaluation. Its predicates capture this wrapper and read the target
 * handler through a reference, so both must stay alive while the inner evaluator can call them.
 */
#include "rules/engine/RuleEvaluatorWithTargets.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "rules/engine/RuleEvaluator.h"
#include "rules/model/Rule.h"
#include "rules/targets/RuleTargets.h"

namespace rules
{

namespace targets_evaluator_detail
{

bool intersects(const std::vector<std::int32_t>& chain, const std::vector<std::int32_t>& targets)
{
    return std::any_of(chain.begin(), chain.end(), [&targets](std::int32_t id) {
        return std::find(targets.begin(), targets.end(), id) != targets.end();
    });
}

}  // namespace targets_evaluator_detail

RuleEvaluatorWithTargets::RuleEvaluatorWithTargets(std::unique_ptr<RuleEvaluator> inner,
                                                   ITargetsForRulesAndExclusionsHandler& targets)
    : m_inner(std::move(inner)), m_targets(targets)
{
    // The inner evaluator may already hold a computer, and its rules would otherwise stay
    // unfiltered until the next beginEvaluation.
    if (auto computer = m_inner->batchComputer())
        m_inner->setRuleFilters({getRulesFilter(std::move(computer))});
}

RuleEvaluatorWithTargets::~RuleEvaluatorWithTargets() = default;

Filter RuleEvaluatorWithTargets::getRulesFilter(groups::INodePtr computer)
{
    using namespace targets_evaluator_detail;
    Filter filter;
    filter.rulePredicate = [this, computer](const RulePtr& rule) {
        const auto* family = std::get_if<std::int32_t>(&rule->secondKey());
        if (family == nullptr)
            return std::holds_alternative<boost::uuids::uuid>(rule->secondKey());
        // Ancestor groups 4 and 9 against targets 9 and 12 share 9, so the rule passes; an empty
        // target list shares nothing with any chain.
        return intersects(collectAncestorGroupIds(computer), m_targets.getRuleFamilyTargets(*family));
    };
    filter.exclusionPredicate = [this, computer](const RulePtr& exclusion) {
        const auto* id = std::get_if<std::int32_t>(&exclusion->key());
        if (id == nullptr)
            return std::holds_alternative<boost::uuids::uuid>(exclusion->key());
        return intersects(collectAncestorGroupIds(computer), m_targets.getExclusionTargets(*id));
    };
    return filter;
}

bool RuleEvaluatorWithTargets::consume(events::BaseEvent& event)
{
    return m_inner->consume(event);
}

void RuleEvaluatorWithTargets::flush()
{
    m_inner->flush();
}

bool RuleEvaluatorWithTargets::checkState()
{
    return m_inner->checkState();
}

void RuleEvaluatorWithTargets::resetProcessCaches()
{
    m_inner->resetProcessCaches();
}

void RuleEvaluatorWithTargets::beginEvaluation(IReporting& reporting, utils::ConfigurationManager& configuration,
                                               groups::INodePtr computer, std::int32_t targetOs,
                                               events::IEventsConsumer& consumer)
{
    // The filter takes its own copy of the computer, because the next line moves the pointer away.
    m_inner->setRuleFilters({getRulesFilter(computer)});
    m_inner->beginEvaluation(reporting, configuration, std::move(computer), targetOs, consumer);
}

void RuleEvaluatorWithTargets::endEvaluation()
{
    m_inner->setRuleFilters({});
    m_inner->endEvaluation();
}

void RuleEvaluatorWithTargets::setRuleFilters(std::vector<Filter> filters)
{
    // Without a batch computer the caller's filters go on alone. The next beginEvaluation replaces
    // whatever was set here.
    if (auto computer = m_inner->batchComputer())
        filters.push_back(getRulesFilter(std::move(computer)));
    m_inner->setRuleFilters(std::move(filters));
}

void RuleEvaluatorWithTargets::logMemoryUsage()
{
    m_inner->logMemoryUsage();
}

}  // namespace rules
