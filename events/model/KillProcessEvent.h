#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Terminate a process ("KillProcess", "KillParentProcess"); agents also report kills due to a high
// risk score.
class KillProcessEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    KillProcessEvent(const KillProcessEvent&) = default;

    VQ_EVENT_OPERATIONS;

    bool isParentProcess = false;
    bool isKilledDueToHighRiskScore = false;  // always false on the server
};

}  // namespace events
