#pragma once

#include <cstdint>
#include <unordered_set>

#include "events/model/ConstVisitor.h"

namespace events
{

// Keeps the results of agents' own rule engines out of a pipeline: all of them, or those of the given
// rules. Every other event passes. Used as the filter of a FilteringForwarder.
class RuleEngineResultsFilter : public ConstVisitor
{
public:
    RuleEngineResultsFilter(bool dropAll, std::unordered_set<std::int32_t> ruleIds)
        : m_dropAll(dropAll), m_ruleIds(std::move(ruleIds))
    {
    }

    bool visitDefault(const BaseEvent* event) override;
    bool visitRuleActivatedAlarmEvent(const RuleActivatedAlarmEvent* event) override;
    bool visitScriptExecutedEvent(const ScriptExecutedEvent* event) override;
    bool visitHideCommandLineEvent(const HideCommandLineEvent* event) override;
    bool visitDropEvent(const DropEvent* event) override;
    bool visitStoreEvent(const StoreEvent* event) override;
    bool visitRuleHitCount(const RuleHitCount* event) override;
    bool visitBlockProcessExecutableEvent(const BlockProcessExecutableEvent* event) override;
    bool visitBlockModuleEvent(const BlockModuleEvent* event) override;
    bool visitIsolationByRuleEvent(const IsolationByRuleEvent* event) override;
    bool visitMarkAsCompromisedEvent(const MarkAsCompromisedEvent* event) override;
    bool visitMarkAsResolvedEvent(const MarkAsResolvedEvent* event) override;
    bool visitKillProcessEvent(const KillProcessEvent* event) override;
    bool visitShutdownEvent(const ShutdownEvent* event) override;
    bool visitLogOutEvent(const LogOutEvent* event) override;
    bool visitRebootEvent(const RebootEvent* event) override;
    bool visitSubmitToSandvaultEvent(const SubmitToSandvaultEvent* event) override;
    bool visitReportIncidentEvent(const ReportIncidentEvent* event) override;
    bool visitRuleMarkedSuspiciousModuleEvent(const RuleMarkedSuspiciousModuleEvent* event) override;
    bool visitBlockProcessSuspiciousModulesEvent(const BlockProcessSuspiciousModulesEvent* event) override;
    bool visitDiagnosticEvent(const DiagnosticEvent* event) override;
    bool visitRuleMatchedSequenceStepEvent(const RuleMatchedSequenceStepEvent* event) override;
    bool visitRuleMatchedThresholdHitEvent(const RuleMatchedThresholdHitEvent* event) override;
    bool visitRiskScoreIncreasedEvent(const RiskScoreIncreasedEvent* event) override;
    bool visitDropProcessEvent(const DropProcessEvent* event) override;

private:
    // True when the result of this rule passes.
    bool passes(std::int32_t ruleId) const;

    bool m_dropAll;
    std::unordered_set<std::int32_t> m_ruleIds;
};

}  // namespace events
