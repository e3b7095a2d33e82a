#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <vector>

#include "rules/matchers/IMatchesStore.h"
#include "rules/matchers/MatchRecords.h"

class IReporting;

namespace events
{
class IEventsConsumer;
}

namespace utils
{
class ITimeSource;
}

namespace vqr
{

// Makes the events writer of one computer (by its id): what it consumes is stored for that computer.
using EventsWriterFactory = std::function<std::unique_ptr<events::IEventsConsumer>(std::int32_t computerId)>;

// What the threshold and sequence matchers share: their collaborators and the step that takes a rule's
// actions for a complete match.
class MatcherBase
{
public:
    struct Collaborators
    {
        IReporting& log;
        IMatchesStoreFactory& stores;
        EventsWriterFactory writers;
        utils::ITimeSource& clock;
    };

    MatcherBase(Collaborators collaborators, std::pmr::memory_resource& upstream);
    virtual ~MatcherBase();

    MatcherBase(const MatcherBase&) = delete;
    MatcherBase& operator=(const MatcherBase&) = delete;

    // One matching pass over the stored matches; database failures throw dbc::SQLException.
    virtual void run() = 0;

    // Reports the incident (when the rule's actions include ReportIncident) and counts one hit of the
    // rule, through the computer's events writer. Nothing is written when the rule's actions or name
    // cannot be read; std::runtime_error when the computer has no events writer.
    void takeRuleActions(std::int32_t ruleId, std::int32_t computerId, const std::vector<std::int32_t>& alarmIds,
                         const std::optional<ThresholdMatchInfo>& threshold);

protected:
    // The first block of a pass's buffer.
    static constexpr std::size_t passBufferSize = 128 * 1024;

    IReporting& log() const noexcept { return m_c.log; }
    IMatchesStoreFactory& stores() const noexcept { return m_c.stores; }
    std::unique_ptr<events::IEventsConsumer> writerFor(std::int32_t computerId) const;
    utils::ITimeSource& clock() const noexcept { return m_c.clock; }
    std::pmr::memory_resource& upstream() const noexcept { return m_upstream; }

    // Records, for every rule of the pass, the largest match id the pass has read (-1 when none).
    template <typename MatchesByKey>
    static void recordProcessed(IMatchesStore& store, const MatchesByKey& matches)
    {
        std::set<std::int32_t> ruleIds;
        std::int64_t largestId = -1;
        for (const auto& [key, keyMatches] : matches)
        {
            ruleIds.insert(key.ruleId);
            for (const auto& match : keyMatches)
                largestId = match.id > largestId ? match.id : largestId;
        }
        store.setMaxProcessedId(ruleIds, largestId);
    }

private:
    Collaborators m_c;
    std::pmr::memory_resource& m_upstream;
};

}  // namespace vqr
