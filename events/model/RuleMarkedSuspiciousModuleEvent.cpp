/*
 * Builds the event that ties a rule match to one module, handing process, time and rule to
 * RuleActionEvent and keeping only the module itself.
 */
#include "events/model/RuleMarkedSuspiciousModuleEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

// Inside the initializer the outer name is the member and the inner one the parameter, which is
// moved from.
RuleMarkedSuspiciousModuleEvent::RuleMarkedSuspiciousModuleEvent(ProcessInfoPtr process, utils::TimePoint timestamp,
                                                                 TriggeredRule rule,
                                                                 utils::UniqueModuleIdentifier module)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule)), module(std::move(module))
{
}

VQ_DEFINE_EVENT_OPERATIONS(RuleMarkedSuspiciousModuleEvent)

}  // namespace events
