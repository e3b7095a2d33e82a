#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// Raise a process's risk score ("IncreaseRiskScore", "IncreaseParentRiskScore").
class RiskScoreIncreasedEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    RiskScoreIncreasedEvent(const RiskScoreIncreasedEvent&) = default;

    VQ_EVENT_OPERATIONS;

    bool isParentProcess = false;
    std::uint32_t increase = 0;
    std::uint32_t riskScore = 0;    // the agent's resulting score; 0 on the server
    ProcessInfoPtr matchedProcess;  // server only: the process that matched; null otherwise
};

}  // namespace events
