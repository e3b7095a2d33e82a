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
    std::uint32_t itemsFound = 0;
    std::uint16_t flags = 0;
};

}  // namespace da
