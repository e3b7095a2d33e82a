#pragma once

#include "rules/matchers/MatchRecords.h"
#include "rules/matchers/MatcherBase.h"

namespace vqr
{
class IMatchesStore;
}

namespace vqr::threshold
{

// Completes threshold rules over their stored hits: a hit that falls into an incident already reported
// for its group joins that incident; of the others, every window of the rule's interval that holds its
// count of hits with enough distinct alarm properties reports an incident, counts a rule hit and
// clears its hits. Hits of no complete window stay stored for a later pass.
class ThresholdRulesMatcher : public MatcherBase
{
public:
    using MatcherBase::MatcherBase;

    void run() override;

    // Whether the hits [first, past) hold at least the cardinality's number of distinct values of every
    // alarm property.
    static bool passesCardinality(const Cardinality& cardinality, ThresholdHits::const_iterator first,
                                  ThresholdHits::const_iterator past);

private:
    void attachToIncidents(IMatchesStore& store, ThresholdHitMap& hits, std::pmr::memory_resource& memory);
    void matchWindows(IMatchesStore& store, const ThresholdHitKey& key, const ThresholdHits& hits);
};

}  // namespace vqr::threshold
