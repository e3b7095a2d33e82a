#pragma once

#include <memory>

#include "common/memory/LoggingMemoryResource.h"
#include "common/memory/UpstreamMonotonicBufferResource.h"
#include "rules/matchers/MatcherBase.h"
#include "rules/matchers/SequenceRulesMatcher.h"
#include "rules/matchers/ThresholdRulesMatcher.h"

namespace vqr
{

// The periodic work that completes sequence and threshold rules: a threshold pass, then a sequence
// pass. Its memory is counted under its own type, and the blocks of one pass are kept for the next.
class ExtendedIncidentRulesMatcherTask : public vqalloc::track::LoggingMemoryResource<ExtendedIncidentRulesMatcherTask>
{
public:
    static constexpr const char* taskName = "ExtendedIncidentRulesMatcherTask";

    ExtendedIncidentRulesMatcherTask(IReporting& log, IMatchesStoreFactory& stores, EventsWriterFactory writers,
                                     utils::ITimeSource& clock);
    ~ExtendedIncidentRulesMatcherTask() override;

    // One period: errors are logged here and end the period's work; none leaves the call.
    void run() noexcept;

private:
    vqalloc::UpstreamMonotonicBufferResource m_blocks;
    IReporting& m_log;
    threshold::ThresholdRulesMatcher m_threshold;
    sequence::SequenceRulesMatcher m_sequence;
};

}  // namespace vqr
