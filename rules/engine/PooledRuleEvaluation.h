#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "common/utils/ObjectPool.h"
#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"
#include "events/ingestion/IRuleEvaluationSource.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/engine/RuleEngineWrapperResetListener.h"

class IReporting;
namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
namespace da
{
class IRulesVersionsData;
}  // namespace da
namespace rules
{

class ITargetsForRulesAndExclusionsHandler;
class RuleEngineLazyLoaderWrapper;

// The upload road's rule evaluators over the shared engine: at most one per Server Pool thread, reused
// from cycle to cycle, and dropped when the engine is replaced so that no cycle evaluates with old rules.
// Register it with the engine as a reset listener.
// Rules and exclusions may change outside this process (another server on the database, the tools that store
// rule content): at most once per `Server.RulesChangeCheckInterval` a cycle that takes an evaluator compares
// the database's rules revision and exclusions version with the ones seen before, and has the engine reloaded
// when either moved.
class PooledRuleEvaluation : public events::IRuleEvaluationSource, public rules::RuleEngineWrapperResetListener
{
public:
    // `workers` gives the Server Pool's current thread count. With a targets cache, each computer is
    // evaluated only with the rules and exclusions aimed at it. All borrowed, outliving this object. Each look at
    // the revisions reads through a new object of `revisions`.
    PooledRuleEvaluation(IReporting& reporting, utils::ConfigurationManager& configuration,
                         rules::RuleEngineLazyLoaderWrapper& engine, std::function<std::size_t()> workers,
                         da::DataAreaSupplier<da::IRulesVersionsData> revisions, utils::ITimeSource& time,
                         rules::ITargetsForRulesAndExclusionsHandler* targets = nullptr);
    ~PooledRuleEvaluation() override;
    PooledRuleEvaluation(const PooledRuleEvaluation&) = delete;
    PooledRuleEvaluation& operator=(const PooledRuleEvaluation&) = delete;

    // Loads the engine first when its rules are missing or stale.
    std::unique_ptr<events::ICycleRuleEvaluation> acquire() override;
    void onEngineReplaced() override;

    const utils::ObjectPool<rules::IRuleEvaluator>& pool() const noexcept { return m_pool; }

private:
    // Marks the engine for reload when the database's rule content moved since the last look.
    void reloadWhenRulesChanged();

    IReporting& m_reporting;
    utils::ConfigurationManager& m_configuration;
    rules::RuleEngineLazyLoaderWrapper& m_engine;
    std::function<std::size_t()> m_workers;
    utils::ObjectPool<rules::IRuleEvaluator> m_pool;
    da::DataAreaSupplier<da::IRulesVersionsData> m_revisions;
    utils::ITimeSource& m_time;
    rules::ITargetsForRulesAndExclusionsHandler* m_targets;
    const utils::Ticks m_checkInterval;
    std::mutex m_checkMutex;
    std::optional<utils::TimePoint> m_lastCheck;
    // The rules revision and the exclusions version at the last look.
    std::optional<std::pair<std::int32_t, std::int32_t>> m_seenRevisions;
};

}  // namespace rules
