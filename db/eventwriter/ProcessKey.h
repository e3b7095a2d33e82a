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

// A process end recorded in the batch: the process and how it ended (0: before data collection).
struct ProcessEnd
{
    std::shared_ptr<ProcessReference> reference;
    std::int32_t endKind = 0;
};

// The worker's process ends of one batch.
using ProcessEnds = std::pmr::multimap<ProcessKey, ProcessEnd>;
