#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/Ticks.h"

namespace dbc
{

// Counters of one statement number.
struct StatementStatistics
{
    std::int64_t calls = 0;
    std::int64_t totalTime = 0;  // ticks of 100 ns
    std::int64_t errors = 0;
    std::int32_t statementId = 0;
    // Native error code -> (count, description of the first failure with that code).
    std::map<std::int32_t, std::pair<std::int64_t, std::string>> errorDetails;
};

struct StatementsStatisticsReport
{
    std::int64_t totalCalls = 0;
    std::int64_t totalTime = 0;
    std::int64_t totalErrors = 0;
    utils::TimePoint periodStart{};
    std::vector<StatementStatistics> rows;
};

struct ReportLimits
{
    bool limitRows = false;
    std::uint32_t maxRows = 0;
    bool limitTimeShare = false;
    std::uint32_t maxTimePercentage = 0;
};

}  // namespace dbc
