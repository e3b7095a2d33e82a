#pragma once

#include <cstdint>

#include "common/utils/Ticks.h"

namespace sql_common
{

// The columns of a stored event that rule matching over the database returns.
struct BasicEventInfo
{
    std::int64_t eventId = 0;
    std::int64_t process = 0;
    std::int32_t opcode = 0;
    utils::TimePoint timestamp{};
    std::int32_t client = 0;
};

}  // namespace sql_common
