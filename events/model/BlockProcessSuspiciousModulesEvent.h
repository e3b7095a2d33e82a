/*
 * Extends a rule action with a list of module identifiers and one cleaning choice that covers the
 * whole list.
 */
#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/RuleActionEvent.h"

#include <vector>

namespace events
{

// Block every module marked suspicious in a process.
class BlockProcessSuspiciousModulesEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    // Fills the list and the choice at once; an event made through the inherited constructors
    // starts with no modules and shouldClean false.
    BlockProcessSuspiciousModulesEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule,
                                       std::vector<utils::UniqueModuleIdentifier> moduleHashes, bool shouldClean);
    BlockProcessSuspiciousModulesEvent(const BlockProcessSuspiciousModulesEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::vector<utils::UniqueModuleIdentifier> moduleHashes;
    bool shouldClean = false;
};

}  // namespace events
