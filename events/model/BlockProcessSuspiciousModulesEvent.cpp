/*
 * Builds one block action for a whole list of modules: process, time and rule go to the base, and
 * the list is moved in, which avoids copying its elements when the caller moves it too.
 */
#include "events/model/BlockProcessSuspiciousModulesEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

BlockProcessSuspiciousModulesEvent::BlockProcessSuspiciousModulesEvent(
    ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule,
    std::vector<utils::UniqueModuleIdentifier> moduleHashes, bool shouldClean)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule)),
      moduleHashes(std::move(moduleHashes)),
      shouldClean(shouldClean)
{
}

VQ_DEFINE_EVENT_OPERATIONS(BlockProcessSuspiciousModulesEvent)

}  // namespace events
