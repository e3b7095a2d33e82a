#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/utils/Ticks.h"

namespace taliso
{

// The six detection counters, in the console's order.
struct DetectionCounters
{
    std::int64_t errorsResolved = 0;
    std::int64_t errorsUnresolved = 0;
    std::int64_t warningsResolved = 0;
    std::int64_t warningsUnresolved = 0;
    std::int64_t informationResolved = 0;
    std::int64_t informationUnresolved = 0;

    bool operator==(const DetectionCounters&) const = default;
};

// One day of one computer's detections.
struct DailyDetectionStatistics
{
    utils::TimePoint day;
    DetectionCounters counters;

    bool operator==(const DailyDetectionStatistics&) const = default;
};

// One computer's detections per day over the exported period.
struct DeviceDetectionStatistics
{
    std::array<std::uint8_t, 16> deviceUuid{};
    std::int64_t value = 0;
    std::vector<DailyDetectionStatistics> days;

    bool operator==(const DeviceDetectionStatistics&) const = default;
};

// One computer's detections over all time.
struct DeviceDetectionStatisticsTotal
{
    std::array<std::uint8_t, 16> deviceUuid{};
    utils::TimePoint time;
    DetectionCounters counters;

    bool operator==(const DeviceDetectionStatisticsTotal&) const = default;
};

}  // namespace taliso
