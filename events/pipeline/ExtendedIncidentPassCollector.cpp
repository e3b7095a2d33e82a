/*
 * Sends each event through the visitor and raises one flag on a sequence step or a threshold hit.
 * Nothing lowers the flag again, so each pass needs a fresh collector.
 */
#include "events/pipeline/ExtendedIncidentPassCollector.h"

#include "events/model/BaseEvent.h"

namespace events
{

bool ExtendedIncidentPassCollector::consume(BaseEvent& event)
{
    return event.accept(static_cast<Visitor&>(*this));
}

bool ExtendedIncidentPassCollector::visitRuleMatchedSequenceStepEvent(RuleMatchedSequenceStepEvent*)
{
    m_sawRuleMatchStep = true;
    return true;
}

bool ExtendedIncidentPassCollector::visitRuleMatchedThresholdHitEvent(RuleMatchedThresholdHitEvent*)
{
    m_sawRuleMatchStep = true;
    return true;
}

}  // namespace events
