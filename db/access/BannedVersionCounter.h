#pragma once

#include <atomic>
#include <cstdint>

namespace da
{

// Raises a process-wide banned-hashes counter to seen + 1 unless it is already above seen; never lowers
// it. The answer is the counter afterwards.
inline std::int32_t raiseBannedVersionCounter(std::atomic<std::int32_t>& counter, std::int32_t seen)
{
    std::int32_t current = counter.load();
    while (current <= seen)
    {
        if (counter.compare_exchange_weak(current, seen + 1))
            return seen + 1;
    }
    return current;
}

}  // namespace da
