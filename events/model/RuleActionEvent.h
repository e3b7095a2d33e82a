#pragma once

#include "events/model/BaseEvent.h"
#include "events/model/TriggeredRule.h"

namespace events
{

// An action a rule took, reported by an agent or decided by the server. Both bases carry a
// "process" member: BaseEvent's is the process acted on, TriggeredRule's the one the rule matched.
class RuleActionEvent : public BaseEvent, public TriggeredRule
{
public:
    // Public so that each action takes them over with a using-declaration; the class itself stays abstract.
    RuleActionEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule);
    RuleActionEvent(utils::TimePoint timestamp, TriggeredRule rule);
    explicit RuleActionEvent(TriggeredRule rule);

    boost::uuids::uuid actionUuid;  // drawn at construction, kept by clones

protected:
    RuleActionEvent(const RuleActionEvent&) = default;
};

}  // namespace events
