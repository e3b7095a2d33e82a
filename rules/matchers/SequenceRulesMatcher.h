#pragma once

#include "rules/matchers/MatchRecords.h"
#include "rules/matchers/MatcherBase.h"

namespace vqr
{
class IMatchesStore;
}

namespace vqr::sequence
{

// Completes sequence rules over their stored step events: every run of adjacent steps 0, 1, ... within
// the rule's span counts once; until the rule's target count is reached the run's alarms are kept, and
// the run that reaches it takes the rule's actions with its own alarms and all the kept ones.
class SequenceRulesMatcher : public MatcherBase
{
public:
    using MatcherBase::MatcherBase;

    void run() override;

private:
    void countSequence(IMatchesStore& store, const SequenceStepKey& key, StepEvents::const_iterator first,
                       StepEvents::const_iterator past);
};

}  // namespace vqr::sequence
