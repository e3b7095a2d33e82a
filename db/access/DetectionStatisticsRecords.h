#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/utils/Ticks.h"

namespace da
{

// The six detection counts of the management console's report, in its order: errors resolved and
// unresolved, warnings resolved and unresolved, information resolved and unresolved. The severity band
// of a detection is that of its rule's score (70-100 error, 40-69 warning, 1-39 information).
using DetectionCounts = std::array<std::int64_t, 6>;

// One day of one computer's detections.
struct DailyDetectionCounts
{
    utils::TimePoint day;  // midnight UTC; 0 when the stored day has no calendar form
    DetectionCounts counts{};
};

// One computer's detections per day; value is the count of its unresolved detections of all time.
struct DeviceDetectionCounts
{
    std::array<std::uint8_t, 16> deviceUuid{};
    std::int64_t value = 0;
    std::vector<DailyDetectionCounts> days;
};

// One computer's detections of all time.
struct DeviceDetectionTotals
{
    std::array<std::uint8_t, 16> deviceUuid{};
    DetectionCounts counts{};
};

}  // namespace da
