#include "events/model/ReportIncidentEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

ReportIncidentEvent::ReportIncidentEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

ReportIncidentEvent::ReportIncidentEvent(utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(timestamp, std::move(rule))
{
}

ReportIncidentEvent::ReportIncidentEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(ReportIncidentEvent)

}  // namespace events
