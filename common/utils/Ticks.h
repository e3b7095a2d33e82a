#pragma once

#include <chrono>
#include <cstdint>
#include <ratio>

namespace utils
{

// The server counts durations and time points in 100-ns ticks, the unit its stored data and its
// agents use. system_clock on Linux counts nanoseconds, so the tick types are spelled out here.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
using TimePoint = std::chrono::time_point<std::chrono::system_clock, Ticks>;

inline constexpr std::int64_t kTicksPerMicrosecond = 10;
inline constexpr std::int64_t kTicksPerMillisecond = 10'000;
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
inline constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
inline constexpr std::int64_t kTicksPerDay = 24 * kTicksPerHour;

// The current wall-clock time in ticks, as the process's default time source reads it (ITimeSource.h):
// for code with no time source of its own.
TimePoint nowTicks();

}  // namespace utils
