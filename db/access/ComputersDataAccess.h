#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IComputersData.h"

namespace da
{

// IComputersData on the calling thread's connection of the shared core.
class ComputersDataAccess : public virtual DataAccessArea, public virtual IComputersData
{
public:
    using time_point = utils::TimePoint;

    explicit ComputersDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<da::Machine> getMachine(std::int32_t machineId) override;
    std::vector<da::NetworkAdapter> getInterfacesFromID(std::int32_t machineId) override;
    std::vector<std::string> getGroupsNames(const std::vector<std::int32_t>& ids) override;
    void updateClientAgentVersion(std::uint32_t machineId, const da::AgentVersionNumbers& version) override;
    std::vector<da::ComputersByReceivedEvents>
    getComputersPercentageByReceivedEvents(const std::vector<std::shared_ptr<groups::INode>>& groups,
                                           std::uint32_t threshold) override;
    std::optional<std::vector<da::DailyEventsStats>> getDailyEventsStats() override;
    std::vector<da::EventsPerExecutableBin> getEventsPerExecutable(bool perInstance) override;
    std::optional<std::pair<std::int64_t, std::int64_t>> getEventIdRangeFromTimestampRange(const std::tm& from,
                                                                                           const std::tm& to) override;
    bool hasAmsiFragments(std::int64_t processId) override;
    std::vector<da::AmsiCollectedFragment> getAmsiCollectedFragments(std::int64_t processId) override;
};

}  // namespace da
