#include "rules/engine/PooledRuleEvaluation.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/access/IRulesVersionsData.h"
#include "db/groups/INode.h"
#include "events/ingestion/ICycleRuleEvaluation.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "rules/engine/RuleEngineLazyLoaderWrapper.h"
#include "rules/extended/ExtendedIncidentRulesFilter.h"
#include "rules/model/Filter.h"
#include "rules/model/Rule.h"

namespace rules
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

NoResults& noResults()
{
    static NoResults instance;
    return instance;
}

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
        try
        {
            end();
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(m_reporting, "Cannot end the rule evaluation of a failed processing cycle");
        }
    }

    void begin(const std::shared_ptr<groups::INode>& computer, std::int32_t platform,
               events::IEventsConsumer& results) override
    {
        m_evaluator->beginEvaluation(m_reporting, m_configuration, computer, platform, results);
        m_begun = true;
    }
    void evaluateOnly(const std::unordered_set<std::int32_t>& ruleIds) override
    {
        auto ids = std::make_shared<const std::unordered_set<std::int32_t>>(ruleIds);
        rules::Filter filter;
        filter.rulePredicate = [ids](const std::shared_ptr<const rules::Rule>& rule) {
            return ids->contains(rule ? rule->databaseId() : -1);
        };
        filter.exclusionPredicate = [](const std::shared_ptr<const rules::Rule>&) { return true; };
        m_evaluator->setRuleFilters({std::move(filter)});
    }
    void evaluateAlarms(const std::vector<events::EventPtr>& alarms) override
    {
        m_evaluator->setRuleFilters({vqr::getExtendedIncidentRulesFilter()});
        for (const events::EventPtr& alarm : alarms)
            if (alarm)
                m_evaluator->consume(*alarm);
    }
    void end() override
    {
        m_begun = false;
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

PooledRuleEvaluation::PooledRuleEvaluation(IReporting& reporting, utils::ConfigurationManager& configuration,
                                           rules::RuleEngineLazyLoaderWrapper& engine,
                                           std::function<std::size_t()> workers,
                                           da::DataAreaSupplier<da::IRulesVersionsData> revisions,
                                           utils::ITimeSource& time,
                                           rules::ITargetsForRulesAndExclusionsHandler* targets)
    : m_reporting(reporting),
      m_configuration(configuration),
      m_engine(engine),
      m_workers(std::move(workers)),
      m_pool("RuleEvaluator", m_workers(),
             [&engine, targets] {
                 if (targets)
                     return engine.createEvaluatorWithTargets(*targets, nullptr,
                                                              pooled_rule_evaluation_detail::kAnyPlatform,
                                                              pooled_rule_evaluation_detail::noResults());
                 return engine.createEvaluator(nullptr, pooled_rule_evaluation_detail::kAnyPlatform,
                                               pooled_rule_evaluation_detail::noResults());
             }),
      m_revisions(std::move(revisions)),
      m_time(time),
      m_targets(targets),
      m_checkInterval(configuration.getDurationAtPath("Server.RulesChangeCheckInterval", std::chrono::seconds(30)))
{
}

PooledRuleEvaluation::~PooledRuleEvaluation() = default;

std::unique_ptr<events::ICycleRuleEvaluation> PooledRuleEvaluation::acquire()
{
    reloadWhenRulesChanged();
    // A reload replaces the engine, which empties the pool before an evaluator is taken from it.
    m_engine.ensureLoaded();
    return std::make_unique<pooled_rule_evaluation_detail::CycleEvaluation>(m_reporting, m_configuration,
                                                                            m_pool.acquire(m_workers()));
}

void PooledRuleEvaluation::reloadWhenRulesChanged()
{
    if (m_checkInterval <= utils::Ticks::zero())
        return;
    const utils::TimePoint now = m_time.now();
    std::lock_guard lock(m_checkMutex);
    if (m_lastCheck && now - *m_lastCheck < m_checkInterval)
        return;
    m_lastCheck = now;
    try
    {
        const std::shared_ptr<da::IRulesVersionsData> access = m_revisions();
        const std::pair<std::int32_t, std::int32_t> revisions{access->getCurrentRulesRevision(),
                                                              access->getExclusionsVersion()};
        // The first look only notes the revisions: the first load reads the database after it anyway.
        if (m_seenRevisions && *m_seenRevisions != revisions)
        {
            m_reporting.info("Rules or exclusions changed in the database (revisions {} and {}); reloading the rules",
                             revisions.first, revisions.second);
            // A rule stored elsewhere brings its targets along: the cached ones are read again first.
            if (m_targets && !m_targets->reload())
                m_reporting.error("Cannot read the targets of the changed rules; the targets read before stay");
            m_engine.markForReload();
        }
        m_seenRevisions = revisions;
    }
    catch (const std::exception&)
    {
        // The rules loaded stay in use; the next look tries again.
        utils::logCaughtException(m_reporting, "Cannot read the revision of the rules in the database");
    }
}

void PooledRuleEvaluation::onEngineReplaced()
{
    m_pool.reset();
}

}  // namespace rules
