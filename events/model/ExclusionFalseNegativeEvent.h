#pragma once

#include "events/model/RuleActionEvent.h"

namespace events
{

// An enabled exclusion of the matching rule could not be evaluated on the event; its rule info names
// the exclusion.
class ExclusionFalseNegativeEvent : public RuleActionEvent
{
public:
    using RuleActionEvent::RuleActionEvent;
    ExclusionFalseNegativeEvent(const ExclusionFalseNegativeEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
