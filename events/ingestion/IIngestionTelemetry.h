#pragma once

#include <cstdint>
#include <string_view>

namespace events
{

// The ingestion figures that go to telemetry.
class IIngestionTelemetry
{
public:
    virtual ~IIngestionTelemetry() = default;
    // "BackEnd/Events_Type": counts of one name add up.
    virtual void addEventsOfType(std::string_view counterName, std::uint64_t count) = 0;
    // "BackEnd/Event_QueueLength", "BackEnd/Event_QueueDelay" (replaced, seconds) and "BackEnd/Event_Rate".
    virtual void reportQueue(std::uint64_t queueLength, std::uint64_t delayCount, double delaySum, double delayMin,
                             double delayMax) = 0;
    virtual void reportEventRate(std::uint64_t eventRate) = 0;
};

}  // namespace events
