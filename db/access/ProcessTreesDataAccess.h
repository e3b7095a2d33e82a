/*
 * Answers process tree queries through a shared data access core: the constructor passes the core
 * to the base, and the overrides return either one node or the nodes around a process.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IProcessTreesData.h"

namespace da
{

// IProcessTreesData on the calling thread's connection of the shared core.
class ProcessTreesDataAccess : public virtual DataAccessArea, public virtual IProcessTreesData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so a class derived from this one must initialise it
    // itself; this initialiser is then skipped.
    explicit ProcessTreesDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<da::ProcessTreeNodeInfo> getProcessTreeNodeInfo(std::int64_t processId, bool allAlarms,
                                                                  int childLimit, int alarmLimit) override;
    da::ProcessTreeNodes getProcessTreeNodes(std::int64_t processId, int ancestorLevels, int descendantLevels,
                                             int alarmLimit, std::optional<int> childrenPerLevel) override;
};

}  // namespace da
