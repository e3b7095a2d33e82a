#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>

class ProcessReference;

namespace events
{
struct ProcessInfo;
}  // namespace events

namespace eventwriter
{

// The key of the process ends a batch records: the process key number (the one that keys the process
// cache) and the process UUID when the agent sent one. Ordered by number, then an absent UUID before a
// present one, then the UUID bytes compared as unsigned bytes from the first.
struct ProcessKey
{
    std::int64_t keyNumber = 0;
    std::optional<std::array<std::uint8_t, 16>> uuid;

    static ProcessKey of(const events::ProcessInfo& info);

    friend bool operator<(const ProcessKey& a, const ProcessKey& b) noexcept;
    friend bool operator==(const ProcessKey& a, const ProcessKey& b) noexcept = default;
};

// A process end recorded in the batch: the process, how it ended (0: still running when data collection
// ended, 1: terminated, 2: its image replaced by an exec), when, and whether the stored row needs the end
// written by an update (the row exists already, or is loaded without it).
struct ProcessEnd
{
    std::shared_ptr<::ProcessReference> reference;
    std::int32_t endKind = 0;
    std::int64_t endTime = 0;
    bool needsUpdate = false;
};

// The worker's process ends of one batch.
using ProcessEnds = std::pmr::multimap<ProcessKey, ProcessEnd>;

}  // namespace eventwriter
