/*
 * Decides for each event whether a rule-engine result may go on, judged by the id of the rule
 * behind it. The class list VQ_RULE_RESULT_EVENT_CLASSES expands the macro below into one visit
 * method per listed class, and each of these asks passes about its ruleId.
 */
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

// The set names the rules to drop, not those to keep: with 7 and 9 in it, rule 7 is refused and
// rule 8 passes. m_dropAll refuses every id whatever the set holds.
bool RuleEngineResultsFilter::passes(std::int32_t ruleId) const
{
    return !m_dropAll && m_ruleIds.count(ruleId) == 0;
}

// Consults neither m_dropAll nor the set, so an event that ends up here passes even while all rule
// results are dropped.
bool RuleEngineResultsFilter::visitDefault(const BaseEvent*)
{
    return true;
}

// The class name is pasted into the method name, so a listed class Foo gives visitFoo(const Foo*).
// The body reads event->ruleId, so each listed class needs that member and its full definition
// included above.
#define VQ_DEFINE_RULEENGINERESULTSFILTER_VISIT(Class)                                                                 \
    bool RuleEngineResultsFilter::visit##Class(const Class* event)                                                     \
    {                                                                                                                  \
        return passes(event->ruleId);                                                                                  \
    }
VQ_RULE_RESULT_EVENT_CLASSES(VQ_DEFINE_RULEENGINERESULTSFILTER_VISIT)
#undef VQ_DEFINE_RULEENGINERESULTSFILTER_VISIT

}  // namespace events
