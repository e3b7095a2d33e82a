#include "events/model/BlockProcessExecutableEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

BlockProcessExecutableEvent::BlockProcessExecutableEvent(ProcessInfoPtr process, utils::TimePoint timestamp,
                                                         TriggeredRule rule)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule))
{
}

BlockProcessExecutableEvent::BlockProcessExecutableEvent(utils::TimePoint timestamp, TriggeredRule rule)
    : RuleActionEvent(timestamp, std::move(rule))
{
}

BlockProcessExecutableEvent::BlockProcessExecutableEvent(TriggeredRule rule) : RuleActionEvent(std::move(rule)) {}

VQ_DEFINE_EVENT_OPERATIONS(BlockProcessExecutableEvent)

}  // namespace events
