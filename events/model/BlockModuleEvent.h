/*
 * Extends a rule action with the module to block and the cleaning choice.
 */
#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/RuleActionEvent.h"

namespace events
{

// Block a module by hash, optionally cleaning it.
class BlockModuleEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    // Sets both members at once; the inherited constructors leave shouldClean false and module
    // default-constructed, to be filled in afterwards.
    BlockModuleEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule, bool shouldClean,
                     utils::UniqueModuleIdentifier module);
    BlockModuleEvent(const BlockModuleEvent&) = default;

    VQ_EVENT_OPERATIONS;

    bool shouldClean = false;
    utils::UniqueModuleIdentifier module;
};

}  // namespace events
