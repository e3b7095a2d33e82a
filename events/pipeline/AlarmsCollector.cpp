/*
 * Dispatches each event to the visitor methods and stores a clone of every rule alarm among them,
 * in order of arrival.
 */
#include "events/pipeline/AlarmsCollector.h"

#include "events/model/RuleActivatedAlarmEvent.h"

namespace events
{

bool AlarmsCollector::consume(BaseEvent& event)
{
    return event.accept(static_cast<Visitor&>(*this));
}

bool AlarmsCollector::visitRuleActivatedAlarmEvent(RuleActivatedAlarmEvent* event)
{
    // The caller keeps its event, so the list needs an object of its own.
    EventPtr clone = event->clone();
    m_alarms.push_back(std::move(clone));
    return true;
}

}  // namespace events
