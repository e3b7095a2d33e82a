#pragma once

#include "events/model/AlarmEvent.h"
#include "events/model/TriggeredRule.h"

namespace events
{

// A rule matched and asked for a detection; the rule and match are in the TriggeredRule part.
class RuleActivatedAlarmEvent : public AlarmEvent, public TriggeredRule
{
public:
    RuleActivatedAlarmEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    RuleActivatedAlarmEvent(const RuleActivatedAlarmEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
