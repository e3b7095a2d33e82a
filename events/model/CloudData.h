#pragma once

#include "common/utils/Ticks.h"

#include <cstdint>
#include <optional>

namespace cloudutils
{

// The reputation of a file from the cloud reputation service; every member may be absent.
struct CloudData
{
    std::optional<std::uint32_t> age;
    std::optional<std::uint32_t> reputation;
    std::optional<std::uint32_t> status;  // a CloudDetectionStatus code
    std::optional<std::uint64_t> volume;
    std::optional<utils::TimePoint> absoluteAgeTimestamp;

    bool operator==(const CloudData&) const = default;
};

}  // namespace cloudutils
