#pragma once

#include <cstdint>

namespace corelib
{

// Times of the runtime: 100-ns units since 1601-01-01 UTC.
inline constexpr std::uint64_t kFileTimeUnitsPerSecond = 10'000'000;
inline constexpr std::uint64_t kSecondsFrom1601To1970 = 11'644'473'600;

constexpr std::uint64_t fileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds = 0) noexcept
{
    return (static_cast<std::uint64_t>(seconds) + kSecondsFrom1601To1970) * kFileTimeUnitsPerSecond +
           static_cast<std::uint64_t>(nanoseconds) / 100;
}

}  // namespace corelib
