/*
 * Builds the common part of rule actions, with or without a process and timestamp. Each
 * constructor draws a new actionUuid; the one taking only a rule leaves the time at its zero
 * value.
 */
#include "events/model/RuleActionEvent.h"

namespace events
{

RuleActionEvent::RuleActionEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule)
    : BaseEvent(std::move(process), timestamp), TriggeredRule(std::move(rule)), actionUuid(newUuid())
{
}

RuleActionEvent::RuleActionEvent(utils::TimePoint timestamp, TriggeredRule rule)
    : BaseEvent(timestamp), TriggeredRule(std::move(rule)), actionUuid(newUuid())
{
}

RuleActionEvent::RuleActionEvent(TriggeredRule rule)
    : BaseEvent(utils::TimePoint{}), TriggeredRule(std::move(rule)), actionUuid(newUuid())
{
}

}  // namespace events
