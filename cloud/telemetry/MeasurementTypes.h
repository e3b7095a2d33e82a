#pragma once

#include <cstdint>
#include <functional>

#include "db/access/DataAccessRecords.h"

// The kinds of server performance values the measurement tasks produce; the statistics page reads them back.
namespace measurement_type
{
inline constexpr da::EMeasurmentType ServerCpu = 0;
inline constexpr da::EMeasurmentType SqlServerCpu = 1;
inline constexpr da::EMeasurmentType ServerMemory = 2;
inline constexpr da::EMeasurmentType SqlServerMemory = 3;
inline constexpr da::EMeasurmentType NetworkIn = 4;
inline constexpr da::EMeasurmentType NetworkOut = 5;
}  // namespace measurement_type

namespace telemetry
{

// Receives each measured value with its kind; the application stores it as a server statistic.
using MeasurementCallback = std::function<void(std::uint64_t value, da::EMeasurmentType type)>;

}  // namespace telemetry
