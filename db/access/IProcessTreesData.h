#pragma once

#include <cstdint>
#include <optional>

#include "common/utils/Ticks.h"

namespace da
{
struct ProcessTreeNodeInfo;
struct ProcessTreeNodes;
}  // namespace da

namespace da
{

// The process trees of the console and the public API. The calling rules are those of DataAreas.
class IProcessTreesData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IProcessTreesData() = default;

    // Process trees of the console and the public API.
    // The process as a tree node with its parent's id and depth, at most childLimit of its direct children
    // (in id order) and at most alarmLimit of its detections (in event order), with the count of all its
    // detections. Silent detections never count; without allAlarms only the global ones do. None for a
    // process without a row.
    virtual std::optional<da::ProcessTreeNodeInfo> getProcessTreeNodeInfo(std::int64_t processId, bool allAlarms,
                                                                          int childLimit, int alarmLimit) = 0;
    // The process, up to ancestorLevels ancestors and descendantLevels levels below it (at most
    // childrenPerLevel processes a level when given), each with the count of its global detections and,
    // when alarmLimit is above 0, at most that many of them; childrenIndex lists for every parent in the
    // map its children in the map.
    virtual da::ProcessTreeNodes getProcessTreeNodes(std::int64_t processId, int ancestorLevels, int descendantLevels,
                                                     int alarmLimit, std::optional<int> childrenPerLevel) = 0;
};

}  // namespace da
