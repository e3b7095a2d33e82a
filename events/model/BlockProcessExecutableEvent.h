#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Block the executable of a process, optionally cleaning it; the parent forms carry the parent as
// their process.
class BlockProcessExecutableEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    BlockProcessExecutableEvent(const BlockProcessExecutableEvent&) = default;

    VQ_EVENT_OPERATIONS;

    bool shouldClean = false;
    bool blockParentProcess = false;
};

}  // namespace events
