/*
 * Lends pooled rule evaluators to processing cycles, one for each acquire(). The returned
 * CycleEvaluation holds its evaluator for its whole life and passes events on to it between
 * begin() and end(). If a cycle is abandoned, its destructor ends the evaluation so that the next
 * borrower does not meet a half-finished one. Replacing the engine resets the pool, since its
 * evaluators were made from the old engine.
 */
#include "app/application/PooledRuleEvaluation.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <unordered_set>
#include <utility>

#include "common/reporting/IReporting.h"
#include "db/groups/INode.h"
#include "events/ingestion/ICycleRuleEvaluation.h"
#include "rules/engine/RuleEngineLazyLoaderWrapper.h"
#include "rules/model/Filter.h"
#include "rules/model/Rule.h"

namespace application
{

namespace pooled_rule_evaluation_detail
{

// Evaluators are made for every platform's rules; each cycle narrows them to its computer's platform.
constexpr std::int32_t kAnyPlatform = 3;

// Where an idle evaluator's results would go; an evaluator is only used between begin and end.
class NoResults final : public events::IEventsConsumer
{
public:
    bool consume(events::BaseEvent&) override { return false; }
};

// One instance serves all idle evaluators; it has no state, so sharing it needs no locking.
NoResults& noResults()
{
    static NoResults instance;
    return instance;
}

// Adapts one borrowed evaluator to a single cycle. The expected order is begin(), optionally
// evaluateOnly(), any number of consume() and flush() calls, then end().
class CycleEvaluation final : public events::ICycleRuleEvaluation
{
public:
    CycleEvaluation(IReporting& reporting, utils::ConfigurationManager& configuration,
                    utils::ObjectPool<rules::IRuleEvaluator>::Handle evaluator)
        : m_reporting(reporting), m_configuration(configuration), m_evaluator(std::move(evaluator))
    {
    }
    ~CycleEvaluation() override
    {
        // A cycle that failed half-way still ends its evaluation before the evaluator is reused.
        if (!m_begun)
            return;
        // An exception leaving a destructor would terminate the process, so a failure is reported
        // instead. The evaluator handle is still held here, because members are destroyed only
        // after this body.
        try
        {
            end();
        }
        catch (const std::exception& e)
        {
            m_reporting.errorWithException(e, "Cannot end the rule evaluation of a failed processing cycle");
        }
    }

    void begin(const std::shared_ptr<groups::INode>& computer, std::int32_t platform,
               events::IEventsConsumer& results) override
    {
        m_evaluator->beginEvaluation(m_reporting, m_configuration, computer, platform, results);
        // Set only once beginEvaluation has returned: if it throws, the destructor does not try to
        // end an evaluation that never began.
        m_begun = true;
    }
    void evaluateOnly(const std::unordered_set<std::int32_t>& ruleIds) override
    {
        // The filter stays with the evaluator after this call returns, so it needs its own copy of
        // the ids. The shared pointer lets copies of the predicate use one set.
        auto ids = std::make_shared<const std::unordered_set<std::int32_t>>(ruleIds);
        rules::Filter filter;
        filter.rulePredicate = [ids](const std::shared_ptr<const rules::Rule>& rule) {
            // A null rule is looked up as -1, so it is refused unless the caller's set contains
            // -1.
            return ids->contains(rule ? rule->databaseId() : -1);
        };
        // The ids narrow the rules only; exclusions all pass, so a restricted cycle still honours
        // them.
        filter.exclusionPredicate = [](const std::shared_ptr<const rules::Rule>&) { return true; };
        m_evaluator->setRuleFilters({std::move(filter)});
    }
    void end() override
    {
        // Cleared before the calls that may throw, so the destructor does not run end() a second
        // time after a failure.
        m_begun = false;
        // The evaluator is reused, and a filter left on it would silently limit the next cycle to
        // this one's rule ids.
        m_evaluator->setRuleFilters({});
        m_evaluator->endEvaluation();
    }
    bool consume(events::BaseEvent& event) override { return m_evaluator->consume(event); }
    void flush() override { m_evaluator->flush(); }

private:
    IReporting& m_reporting;
    utils::ConfigurationManager& m_configuration;
    utils::ObjectPool<rules::IRuleEvaluator>::Handle m_evaluator;
    bool m_begun = false;
};

}  // namespace pooled_rule_evaluation_detail

// The pool's size is asked from m_workers while the members are being initialised, so m_workers
// must stay declared before m_pool. The factory lambda keeps the engine by reference and is called
// whenever the pool needs another evaluator.
PooledRuleEvaluation::PooledRuleEvaluation(IReporting& reporting, utils::ConfigurationManager& configuration,
                                           rules::RuleEngineLazyLoaderWrapper& engine,
                                           std::function<std::size_t()> workers,
                                           rules::ITargetsForRulesAndExclusionsHandler* targets)
    : m_reporting(reporting),
      m_configuration(configuration),
      m_engine(engine),
      m_workers(std::move(workers)),
      m_pool("RuleEvaluator", m_workers(), [&engine, targets] {
          if (targets)
              return engine.createEvaluatorWithTargets(*targets, nullptr, pooled_rule_evaluation_detail::kAnyPlatform,
                                                       pooled_rule_evaluation_detail::noResults());
          return engine.createEvaluator(nullptr, pooled_rule_evaluation_detail::kAnyPlatform,
                                        pooled_rule_evaluation_detail::noResults());
      })
{
}

PooledRuleEvaluation::~PooledRuleEvaluation() = default;

std::unique_ptr<events::ICycleRuleEvaluation> PooledRuleEvaluation::acquire()
{
    // A reload replaces the engine, which empties the pool before an evaluator is taken from it.
    m_engine.ensureLoaded();
    // The worker count is asked again on each call, so a changed thread setting reaches the pool
    // without rebuilding it.
    return std::make_unique<pooled_rule_evaluation_detail::CycleEvaluation>(m_reporting, m_configuration,
                                                                            m_pool.acquire(m_workers()));
}

void PooledRuleEvaluation::onEngineReplaced()
{
    m_pool.reset();
}

}  // namespace application
