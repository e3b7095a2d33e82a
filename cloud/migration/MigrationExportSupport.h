#pragma once

// What the two export workers share. Included by their sources only: it brings in protobuf.

#include <cstdint>

#include <google/protobuf/timestamp.pb.h>

#include "common/utils/Ticks.h"

namespace nimbra
{

// Ticks of 100 ns since 1970 as a protobuf timestamp.
inline void setTimestamp(google::protobuf::Timestamp& target, std::int64_t ticks)
{
    target.set_seconds(ticks / utils::kTicksPerSecond);
    target.set_nanos(static_cast<std::int32_t>(ticks % utils::kTicksPerSecond) * 100);
}

}  // namespace nimbra
