#pragma once

#include "events/model/IEventsConsumer.h"
#include "events/model/Visitor.h"

namespace events
{

// Notes whether a pass saw a step of a multi-event rule (a sequence step or a threshold hit), so that
// the extended-incident matching can be brought forward.
class ExtendedIncidentPassCollector : public IEventsConsumer, public Visitor
{
public:
    bool consume(BaseEvent& event) override;
    bool visitRuleMatchedSequenceStepEvent(RuleMatchedSequenceStepEvent* event) override;
    bool visitRuleMatchedThresholdHitEvent(RuleMatchedThresholdHitEvent* event) override;

    bool sawRuleMatchStep() const noexcept { return m_sawRuleMatchStep; }

private:
    bool m_sawRuleMatchStep = false;
};

}  // namespace events
