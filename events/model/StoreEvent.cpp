#include "events/model/StoreEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

StoreEvent::StoreEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

StoreEvent::StoreEvent(utils::TimePoint timestamp, TriggeredRule rule) : RuleActionEvent(timestamp, std::move(rule)) {}

StoreEvent::StoreEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(StoreEvent)

}  // namespace events
