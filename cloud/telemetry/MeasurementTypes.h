#pragma once

#include <cstdint>
#include <functional>

#include "db/access/DataAccessRecords.h"

// The kinds of server performance values the measurement tasks produce; the statistics page reads them back.
namespace measurement_type
{
inline constexpr EMeasurmentType ServerCpu = 0;
inline constexpr EMeasurmentType SqlServerCpu = 1;
inline constexpr EMeasurmentType ServerMemory = 2;
inline constexpr EMeasurmentType SqlServerMemory = 3;
inline constexpr EMeasurmentType NetworkIn = 4;
inline constexpr EMeasurmentType NetworkOut = 5;
}  // namespace measurement_type

namespace telemetry
{

// Receives each measured value with its kind; the application stores it as a server statistic.
using MeasurementCallback = std::function<void(std::uint64_t value, EMeasurmentType type)>;

}  // namespace telemetry
