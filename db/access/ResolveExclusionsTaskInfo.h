#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "db/access/BackgroundTaskInfo.h"
#include "db/access/BackgroundTaskVisitor.h"

namespace da
{

// A task that resolves the stored detections an exclusion matches, for the given rule families.
struct ResolveExclusionsTaskInfo : BackgroundTaskInfo
{
    static constexpr std::int32_t type = 4;

    ResolveExclusionsTaskInfo() { taskType = type; }
    void accept(BackgroundTaskVisitor& visitor) const override { visitor.visit(*this); }

    std::int64_t reservedC = 0;
    std::int64_t reservedD = 0;
    std::set<std::int32_t> ruleFamilyIds;
    std::vector<std::int64_t> reservedItems;
    std::int32_t exclusionId = 0;
    std::int32_t currentRuleId = 0;     // the rule being processed; a resumed task goes on there
    std::int32_t detectionsCached = 0;  // non-zero once the detections to re-evaluate are cached
    std::int32_t auxCounter = 0;        // kept for the task between runs
    std::vector<std::int32_t> targetGroupIds;
};

}  // namespace da
