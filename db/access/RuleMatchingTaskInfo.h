#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "db/access/BackgroundTaskInfo.h"
#include "db/access/BackgroundTaskVisitor.h"

namespace da
{

// Rules matched again over the stored events of a period and a group.
struct RuleMatchingTaskInfo : BackgroundTaskInfo
{
    static constexpr std::int32_t type = 1;

    RuleMatchingTaskInfo() { taskType = type; }
    void accept(BackgroundTaskVisitor& visitor) const override { visitor.visit(*this); }

    std::tm fromDate{};
    std::tm toDate{};
    std::int32_t groupId = 0;
    std::string groupName;
    std::uint32_t maxAlarms = 0;
    bool globalAlarms = false;
    bool ignoreExclusions = false;
    std::vector<std::int32_t> rules;
    std::vector<std::int32_t> ruleFamilyIds;  // the families of those rules
    std::uint32_t alarmsRaised = 0;
    std::uint32_t totalAlarms = 0;
    // The stored events evaluated: [firstObjectId, lastObjectId], the next one to evaluate.
    std::int64_t currentObjectId = 0;
    std::int64_t lastObjectId = 0;
    std::int64_t firstObjectId = 0;
};

}  // namespace da
