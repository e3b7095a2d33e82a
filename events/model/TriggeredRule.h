#pragma once

#include "events/model/TriggeredRuleContext.h"
#include "events/model/TriggeredRuleInfo.h"

namespace events
{

// The rule and the circumstances of its match together: second base of the rule action events
// and of the alarms that rules raise.
struct TriggeredRule : TriggeredRuleInfo, TriggeredRuleContext
{
    TriggeredRule() = default;
    TriggeredRule(TriggeredRuleInfo info, TriggeredRuleContext context)
        : TriggeredRuleInfo(std::move(info)), TriggeredRuleContext(std::move(context))
    {
    }
};

}  // namespace events
