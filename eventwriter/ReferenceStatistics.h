#pragma once

#include <memory>
#include <memory_resource>
#include <unordered_map>

#include "events/statistics/EventsStatistic.h"

namespace events
{
class BaseEvent;
}  // namespace events

namespace eventwriter
{

// Event statistics per reference object of a batch (a process, a module), keyed by the shared
// pointer's identity.
template <typename Reference>
using ReferenceStatistics = std::pmr::unordered_map<std::shared_ptr<Reference>, events::EventsStatistic>;

// The entry of the reference, created fresh (all counters 0, an empty time range) when the batch has
// none yet.
template <typename Reference>
events::EventsStatistic& referenceStatisticsEntry(ReferenceStatistics<Reference>& statistics,
                                                  const std::shared_ptr<Reference>& reference)
{
    return statistics.try_emplace(reference).first->second;
}

// Counts the event into the reference's entry.
template <typename Reference>
void countReferenceEvent(ReferenceStatistics<Reference>& statistics, const std::shared_ptr<Reference>& reference,
                         events::BaseEvent& event)
{
    referenceStatisticsEntry(statistics, reference).consume(event);
}

}  // namespace eventwriter
