/*
 * Declares a record of one threshold hit, whose constructor takes only the time.
 */
#pragma once

#include "events/model/AggregateHash.h"
#include "events/model/BaseEvent.h"

namespace events
{

// One hit towards a threshold rule.
class RuleMatchedThresholdHitEvent : public BaseEvent
{
public:
    // Leaves ruleId at -1 and the other fields zeroed or default until the creator assigns them.
    explicit RuleMatchedThresholdHitEvent(utils::TimePoint timestamp);
    RuleMatchedThresholdHitEvent(const RuleMatchedThresholdHitEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::int32_t ruleId = -1;
    boost::uuids::uuid alarmUuid{};
    AggregateHash aggregateHash{};
    utils::TimePoint triggerTime{};
};

}  // namespace events
