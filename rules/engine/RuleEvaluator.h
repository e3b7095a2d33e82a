#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rules/conditions/ICondition.h"
#include "rules/engine/EvaluationCtx.h"
#include "rules/engine/IRuleEvaluator.h"
#include "rules/engine/ProcessPropertyIndex.h"
#include "rules/engine/RuleEntry.h"
#include "rules/engine/RuleSelection.h"
#include "rules/providers/IPropertiesProvider.h"
#include "rules/providers/PropertiesProviderSet.h"

class IReporting;

namespace cloudutils
{
class IModuleInfoCache;
}

namespace telemetry
{
class ITelemetryClient;
}

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace rules
{

class ExplainableEvaluationCtx;

// Runs the rules of the engine over each event, through its own copies of the conditions and
// providers, and hands what a match produces to the batch's consumer. Of the rules, an event meets only
// those its kind can concern (RuleSelection), in rule order; the others could not have matched it nor
// changed anything. Made only by the engine.
class RuleEvaluator final : public IRuleEvaluator
{
public:
    RuleEvaluator(IReporting& reporting, utils::ConfigurationManager& configuration, RuleEntries entries,
                  ConditionTable conditions, PropertiesProviderSet providers, groups::INodePtr computer,
                  std::int32_t targetOs, events::IEventsConsumer& consumer, telemetry::ITelemetryClient& telemetry,
                  cloudutils::IModuleInfoCache& moduleInfo, utils::ITimeSource& time);
    ~RuleEvaluator() override;

    bool consume(events::BaseEvent& event) override;
    void resetProcessCaches() override;
    void beginEvaluation(IReporting& reporting, utils::ConfigurationManager& configuration, groups::INodePtr computer,
                         std::int32_t targetOs, events::IEventsConsumer& consumer) override;
    void endEvaluation() override;
    void setRuleFilters(std::vector<Filter> filters) override;
    void logMemoryUsage() override;

    // The computer of the current batch; empty between batches or without a computer.
    groups::INodePtr batchComputer() const;

    // With true, every event goes through every rule, as if no rule could be passed over (only the rules
    // settled for the process are, one by one): the reference that the selection is compared with.
    void evaluateEveryRule(bool every);

private:
    using ProcessSlot = IConditionEvaluationCtx::ProcessSlot;

    struct RuleResult
    {
        ProcessSlot process = nullptr;  // null: no match
        std::uint8_t operationResult = 0;
        bool notNew = false;
        bool undecided = false;
    };

    struct PartState
    {
        ProcessSlot process = nullptr;
        bool isNew = false;
        std::uint64_t bits = 0;
    };

    void orderRiskFirst();
    // Counts the settleable rules of the working list that apply to the batch's OS.
    void countSettleable();
    bool appliesToTargetOs(const Rule& rule) const noexcept;
    RuleResult evaluateRule(const Rule& rule, bool exclusion, ProcessSlot slot, bool repeatAllowed, bool detection);
    RuleResult evaluateRuleIn(IConditionEvaluationCtx& context, const Rule& rule, ProcessSlot slot, bool repeatAllowed,
                              bool detection);
    std::uint8_t evaluateProcessPart(IConditionEvaluationCtx& context, const Rule& rule, ProcessSlot slot,
                                     PartState& state);
    std::uint8_t evaluateOperationPart(IConditionEvaluationCtx& context, const Rule& rule, ProcessSlot slot,
                                       PartState& state);
    ProcessSlot processSlotFor(IConditionEvaluationCtx& context, const Rule& rule, ProcessSlot slot);
    void explainResult(const Rule& rule, bool exclusion, bool matched, const std::u16string& explanation);
    void prepareFor(const Rule& rule, bool target);
    void prepareFor(const RuleEvaluationCtx::RuleKey& key, bool target);

    IReporting* m_reporting;
    utils::ConfigurationManager* m_configuration;
    telemetry::ITelemetryClient& m_telemetry;
    cloudutils::IModuleInfoCache& m_moduleInfo;
    utils::ITimeSource& m_time;
    RuleEntries m_working;
    bool m_riskFirst = false;
    // By position in m_working: whether the rule examines the event's process alone, with one condition,
    // is neither explained nor collected, and so may be settled for a process (see consume).
    std::vector<bool> m_settleable;
    // The settleable rules that apply to the batch's OS: a process with as many settled skips them all.
    std::size_t m_settleableCount = 0;
    std::vector<RuleEvaluationCtx::RuleKey> m_keys;
    // By event kind, the positions in m_working of the rules to evaluate; built with the order.
    RuleSelection m_selection;
    // The settleable rules whose process condition one read of a property decides; built with the order.
    ProcessPropertyIndex m_propertyIndex;
    bool m_everyRule = false;
    RuleEntries m_full;
    ConditionTable m_conditions;
    PropertiesProviderSet m_providers;
    // The providers of m_providers that some condition of m_conditions reads.
    std::vector<IPropertiesProvider*> m_readProviders;
    events::IEventsConsumer* m_consumer;
    std::unique_ptr<EvaluationCtx> m_context;
    std::int32_t m_targetOs;
    groups::INodePtr m_computer;
    std::int32_t m_role;
    std::optional<std::string> m_diagnostic;
    // The explaining context of the rule under evaluation, when it is explained.
    ExplainableEvaluationCtx* m_explain = nullptr;
};

}  // namespace rules
