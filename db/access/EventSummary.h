#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "common/vocabulary/events/EventArgument.h"

namespace da
{

// One stored event as the console shows it beside a detection.
struct EventSummary
{
    std::int64_t id = 0;
    std::tm timestamp{};  // UTC; a year field of 0 is unset
    std::int64_t processId = 0;
    std::int32_t systemProcessId = 0;
    std::string processName;
    std::string process;
    std::int32_t operation = 0;
    events::EventArguments arguments;
};

}  // namespace da
