#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/AgentVersionNumbers.h"
#include "db/access/ComputersByReceivedEvents.h"
#include "db/access/Machine.h"
#include "db/access/NetworkAdapter.h"
#include "db/access/StoredEventsRecords.h"

namespace groups
{
class INode;
}  // namespace groups

namespace da
{

// Computers and stored events: a computer's detail and interfaces, the lookups of its node, and the stored events'
// statistics. The calling rules are those of DataAreas.
class IComputersData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IComputersData() = default;

    // Computers and stored events: a computer's detail and interfaces, the lookups of its node, and the
    // stored events' statistics.
    // The computer's detail with its alarm state and its tags in the façade's language; empty for a node
    // that is not a computer.
    virtual std::optional<Machine> getMachine(std::int32_t machineId) = 0;
    // The computer's network adapters with their addresses, in stored order.
    virtual std::vector<NetworkAdapter> getInterfacesFromID(std::int32_t machineId) = 0;
    // The names of the nodes in the order of the ids; an id without a node has no name in the list, which
    // is then shorter than the ids. An empty list is answered without a statement.
    virtual std::vector<std::string> getGroupsNames(const std::vector<std::int32_t>& ids) = 0;
    // Records the version the computer's agent reported and the version text made of it; runs on the
    // thread's connection without retries.
    virtual void updateClientAgentVersion(std::uint32_t machineId, const AgentVersionNumbers& version) = 0;
    // The dashboard's buckets of the computers of the groups (and their subgroups) by the events each
    // received yesterday: below the threshold and from it up.
    virtual std::vector<ComputersByReceivedEvents>
    getComputersPercentageByReceivedEvents(const std::vector<std::shared_ptr<groups::INode>>& groups,
                                           std::uint32_t threshold) = 0;
    // Per day of the purge timeline, the events received and stored; empty without a timeline.
    virtual std::optional<std::vector<DailyEventsStats>> getDailyEventsStats() = 0;
    // The histogram of stored events per executable, or per process when perInstance: bins of powers of
    // ten in rising order.
    virtual std::vector<EventsPerExecutableBin> getEventsPerExecutable(bool perInstance) = 0;
    // The first and last stored event ids of the UTC range; with a bound outside the calendar, of all
    // events. Empty when the range holds no event.
    virtual std::optional<std::pair<std::int64_t, std::int64_t>>
    getEventIdRangeFromTimestampRange(const std::tm& from, const std::tm& to) = 0;
    // The scripts a process ran through the script scanning interface, one per event, fragments joined.
    virtual bool hasAmsiFragments(std::int64_t processId) = 0;
    virtual std::vector<AmsiCollectedFragment> getAmsiCollectedFragments(std::int64_t processId) = 0;
};

}  // namespace da
