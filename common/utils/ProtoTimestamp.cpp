#include "common/utils/ProtoTimestamp.h"

#include <cerrno>

#include <google/protobuf/timestamp.pb.h>

namespace utils
{

std::optional<google::protobuf::Timestamp> toProtoTimestamp(const std::optional<TimePoint>& time)
{
    if (!time)
        return std::nullopt;
    const std::int64_t ticks = time->time_since_epoch().count();
    std::int64_t seconds = ticks / kTicksPerSecond;
    std::int64_t rest = ticks % kTicksPerSecond;
    if (rest < 0)
    {
        rest += kTicksPerSecond;
        --seconds;
    }
    google::protobuf::Timestamp stamp;
    stamp.set_seconds(seconds);
    stamp.set_nanos(static_cast<std::int32_t>(rest * 100));
    return stamp;
}

std::optional<google::protobuf::Timestamp> toProtoTimestamp(const std::tm& localTime)
{
    std::tm copy = localTime;
    // -1 is also the valid second before the epoch; only errno tells a failure apart.
    errno = 0;
    const std::time_t seconds = std::mktime(&copy);
    if (seconds == static_cast<std::time_t>(-1) && errno != 0)
        return std::nullopt;
    google::protobuf::Timestamp stamp;
    stamp.set_seconds(seconds);
    stamp.set_nanos(0);
    return stamp;
}

}  // namespace utils
