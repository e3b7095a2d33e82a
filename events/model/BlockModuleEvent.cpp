/*
 * Builds a module block action, passing process, time and triggering rule up to the rule action
 * base and keeping the cleaning choice and module identifier itself.
 */
#include "events/model/BlockModuleEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

BlockModuleEvent::BlockModuleEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule,
                                   bool shouldClean, utils::UniqueModuleIdentifier module)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule)),
      shouldClean(shouldClean),
      module(std::move(module))
{
}

VQ_DEFINE_EVENT_OPERATIONS(BlockModuleEvent)

}  // namespace events
