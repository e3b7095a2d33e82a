#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "common/utils/ObjectPool.h"
#include "events/ingestion/IRuleEvaluationSource.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/engine/RuleEngineWrapperResetListener.h"

class IReporting;
namespace utils
{
class ConfigurationManager;
}
namespace rules
{
class ITargetsForRulesAndExclusionsHandler;
class RuleEngineLazyLoaderWrapper;
}  // namespace rules

namespace application
{

// The upload road's rule evaluators over the shared engine: at most one per Server Pool thread, reused
// from cycle to cycle, and dropped when the engine is replaced so that no cycle evaluates with old rules.
// Register it with the engine as a reset listener.
class PooledRuleEvaluation : public events::IRuleEvaluationSource, public rules::RuleEngineWrapperResetListener
{
public:
    // `workers` gives the Server Pool's current thread count. With a targets cache, each computer is
    // evaluated only with the rules and exclusions aimed at it. All borrowed, outliving this object.
    PooledRuleEvaluation(IReporting& reporting, utils::ConfigurationManager& configuration,
                         rules::RuleEngineLazyLoaderWrapper& engine, std::function<std::size_t()> workers,
                         rules::ITargetsForRulesAndExclusionsHandler* targets = nullptr);
    ~PooledRuleEvaluation() override;
    PooledRuleEvaluation(const PooledRuleEvaluation&) = delete;
    PooledRuleEvaluation& operator=(const PooledRuleEvaluation&) = delete;

    // Loads the engine first when its rules are missing or stale.
    std::unique_ptr<events::ICycleRuleEvaluation> acquire() override;
    void onEngineReplaced() override;

    const utils::ObjectPool<rules::IRuleEvaluator>& pool() const noexcept { return m_pool; }

private:
    IReporting& m_reporting;
    utils::ConfigurationManager& m_configuration;
    rules::RuleEngineLazyLoaderWrapper& m_engine;
    std::function<std::size_t()> m_workers;
    utils::ObjectPool<rules::IRuleEvaluator> m_pool;
};

}  // namespace application
