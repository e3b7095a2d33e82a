#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace eventwriter
{

// When and by which process a module was seen, over one or more sightings.
struct ModuleSightings
{
    // The process of the earliest sighting; absent when it is not known.
    std::optional<std::int64_t> processId;
    std::int64_t first = 0;  // 100 ns ticks
    std::int64_t last = 0;   // 100 ns ticks

    bool operator==(const ModuleSightings&) const = default;
};

// The time figures of a module's statistics record.
struct ModuleSeenData
{
    // Ticks of the event that created the module's entry, lowered to its earliest registration at a path.
    std::int64_t firstRegistered = 0;
    std::optional<ModuleSightings> sightings;
    std::optional<std::int32_t> signType;
    std::optional<std::int64_t> latestModuleEvent;

    // Folds the figures of another record of the same module in: the earliest first sighting (with its
    // process), the latest last sighting, the earliest registration, the newest sign type and the latest
    // module event.
    void merge(const ModuleSeenData& other);

    bool operator==(const ModuleSeenData&) const = default;
};

// The ten event counters of a module: TCP/IP connects and accepts, outbound bytes, outbound duration,
// file events, registry events, starts and loads, drops, HTTP events, DNS events, all events.
using ModuleCounters = std::array<std::int64_t, 10>;

}  // namespace eventwriter
