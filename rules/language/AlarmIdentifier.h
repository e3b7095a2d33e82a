#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace rules
{

using AlarmIdentifier = std::array<std::uint8_t, 16>;
using AlarmHash = std::array<std::uint8_t, 20>;

// The identifier of a stored alarm, laid out as a version-8 UUID so that the same alarm always
// gets the same one: bytes 0-3 the alarm time in whole seconds (low 32 bits, little-endian), bytes
// 4-11 the start of SHA-1 over the hash (when there is one) and the value (little-endian), with
// the version and variant bits set, bytes 12-15 the alarm number (little-endian). time is in
// 100 ns ticks. No state; any thread may call it.
AlarmIdentifier makeAlarmIdentifier(std::int32_t alarmNumber, std::int64_t time, const std::optional<AlarmHash>& hash,
                                    std::int32_t value);

}  // namespace rules
