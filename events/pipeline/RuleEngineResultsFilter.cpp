#include "events/pipeline/RuleEngineResultsFilter.h"

#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessExecutableEvent.h"
#include "events/model/BlockProcessSuspiciousModulesEvent.h"
#include "events/model/DiagnosticEvent.h"
#include "events/model/DropEvent.h"
#include "events/model/DropProcessEvent.h"
#include "events/model/HideCommandLineEvent.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/LogOutEvent.h"
#include "events/model/MarkAsCompromisedEvent.h"
#include "events/model/MarkAsResolvedEvent.h"
#include "events/model/RebootEvent.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RiskScoreIncreasedEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/RuleMarkedSuspiciousModuleEvent.h"
#include "events/model/RuleMatchedSequenceStepEvent.h"
#include "events/model/RuleMatchedThresholdHitEvent.h"
#include "events/model/ScriptExecutedEvent.h"
#include "events/model/ShutdownEvent.h"
#include "events/model/StoreEvent.h"
#include "events/model/SubmitToSandvaultEvent.h"

namespace events
{

bool RuleEngineResultsFilter::passes(std::int32_t ruleId) const
{
    return !m_dropAll && m_ruleIds.count(ruleId) == 0;
}

bool RuleEngineResultsFilter::visitDefault(const BaseEvent*)
{
    return true;
}

bool RuleEngineResultsFilter::visitRuleActivatedAlarmEvent(const RuleActivatedAlarmEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitRuleHitCount(const RuleHitCount* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitRuleMatchedSequenceStepEvent(const RuleMatchedSequenceStepEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitRuleMatchedThresholdHitEvent(const RuleMatchedThresholdHitEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitScriptExecutedEvent(const ScriptExecutedEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitHideCommandLineEvent(const HideCommandLineEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitDropEvent(const DropEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitStoreEvent(const StoreEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitBlockProcessExecutableEvent(const BlockProcessExecutableEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitBlockModuleEvent(const BlockModuleEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitIsolationByRuleEvent(const IsolationByRuleEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitMarkAsCompromisedEvent(const MarkAsCompromisedEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitMarkAsResolvedEvent(const MarkAsResolvedEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitKillProcessEvent(const KillProcessEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitShutdownEvent(const ShutdownEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitLogOutEvent(const LogOutEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitRebootEvent(const RebootEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitSubmitToSandvaultEvent(const SubmitToSandvaultEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitReportIncidentEvent(const ReportIncidentEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitRuleMarkedSuspiciousModuleEvent(const RuleMarkedSuspiciousModuleEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitBlockProcessSuspiciousModulesEvent(const BlockProcessSuspiciousModulesEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitDiagnosticEvent(const DiagnosticEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitRiskScoreIncreasedEvent(const RiskScoreIncreasedEvent* event)
{
    return passes(event->ruleId);
}

bool RuleEngineResultsFilter::visitDropProcessEvent(const DropProcessEvent* event)
{
    return passes(event->ruleId);
}

}  // namespace events
