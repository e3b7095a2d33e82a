#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/RuleActionEvent.h"

namespace events
{

// Block a module by hash, optionally cleaning it.
class BlockModuleEvent : public RuleActionEvent
{
public:
    BlockModuleEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule);
    BlockModuleEvent(utils::TimePoint timestamp, TriggeredRule rule);
    explicit BlockModuleEvent(TriggeredRule rule);
    BlockModuleEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule, bool shouldClean,
                     utils::UniqueModuleIdentifier module);
    BlockModuleEvent(const BlockModuleEvent&) = default;

    VQ_EVENT_OPERATIONS;

    bool shouldClean = false;
    utils::UniqueModuleIdentifier module;
};

}  // namespace events
