#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"

namespace api_helper
{

// The page token of the id-paged detection list that also filters by computer and time: base64 of
// "<lastId>;<device>;<pageSize>;<start>;<end>" (device as a lower-case UUID, times in whole seconds,
// absent ones empty). Carrying the filters binds the token to the request that they came with.
struct FilteredIdPageToken
{
    std::optional<boost::uuids::uuid> device;
    std::uint64_t pageSize = 0;
    std::int32_t lastId = -1;
    std::optional<utils::TimePoint> startTime;
    std::optional<utils::TimePoint> endTime;

    std::string toString() const;

    // Reads lastId of a received token; the caller fills device, pageSize and the times from the
    // request first.
    bool parse(std::string_view token);
};

}  // namespace api_helper
