#pragma once

#include "events/model/AggregateHash.h"
#include "events/model/BaseEvent.h"

namespace events
{

// A matched step as the evaluator or an agent record gives it.
struct SequenceStep
{
    std::int32_t ruleId = -1;
    boost::uuids::uuid alarmUuid{};
    AggregateHash aggregateHash{};
    utils::TimePoint triggerTime{};
    std::uint32_t sequenceStepCount = 0;
    std::uint32_t currentStep = 0;
};

// One step of a sequence rule matched.
class RuleMatchedSequenceStepEvent : public BaseEvent
{
public:
    RuleMatchedSequenceStepEvent(utils::TimePoint timestamp, const SequenceStep& step);
    RuleMatchedSequenceStepEvent(const RuleMatchedSequenceStepEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::int32_t ruleId = -1;
    boost::uuids::uuid alarmUuid{};  // nil unless the triggering event is an alarm
    AggregateHash aggregateHash{};
    utils::TimePoint triggerTime{};
    std::uint32_t sequenceStepCount = 0;
    std::uint32_t currentStep = 0;
};

}  // namespace events
