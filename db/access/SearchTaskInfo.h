#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "db/access/BackgroundTaskInfo.h"
#include "db/access/BackgroundTaskVisitor.h"

namespace da
{

// A search over stored events, within a date range when one is given.
struct SearchTaskInfo : BackgroundTaskInfo
{
    static constexpr std::int32_t type = 2;

    SearchTaskInfo() { taskType = type; }
    void accept(BackgroundTaskVisitor& visitor) const override { visitor.visit(*this); }

    std::optional<std::tm> fromDate;
    std::optional<std::tm> toDate;
    std::int32_t groupId = 0;
    std::string query;
    // The scanned range of stored events and the position in it (0 before the first step).
    std::int64_t firstObjectId = 0;
    std::int64_t currentObjectId = 0;
    std::int64_t lastObjectId = 0;
    std::int32_t stepIndex = 0;  // kept for the search between runs
    std::uint32_t itemsFound = 0;
    std::uint16_t flags = 0;
};

}  // namespace da
