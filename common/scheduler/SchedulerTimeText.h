#pragma once

#include <string>

#include "common/utils/Ticks.h"

namespace scheduler_detail
{

// A time in the scheduler's log lines: local time, "2026-12-16 21:11:37.250".
std::string formatLogTime(utils::TimePoint time);

}  // namespace scheduler_detail
