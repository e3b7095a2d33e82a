#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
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
// statistics. The calling rules are those of IDataAccess.
class IComputersData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IComputersData() = default;

    // Computers and stored events: a computer's detail and interfaces, the lookups of its node, and the
    // stored events' statistics.
    // The computer's detail with its alarm state and its tags in the façade's language; false for a node
    // that is not a computer (the fields read so far may be filled).
    virtual bool getMachine(Machine* machine, std::int32_t machineId) = 0;
    // Appends the computer's network adapters with their addresses, in stored order.
    virtual bool getInterfacesFromID(std::vector<NetworkAdapter>* adapters, std::int32_t machineId) = 0;
    // Appends the names of the nodes in the order of the ids; false when an id has no node (the names
    // found are appended all the same). An empty list answers true without a statement.
    virtual bool getGroupsNames(const std::vector<std::int32_t>& ids, std::vector<std::string>* names) = 0;
    // Records the version the computer's agent reported and the version text made of it; runs on the
    // thread's connection without retries, and a database error is logged and gives false.
    virtual bool updateClientAgentVersion(std::uint32_t machineId, const AgentVersionNumbers& version) = 0;
    // The dashboard's buckets of the computers of the groups (and their subgroups) by the events each
    // received yesterday: below the threshold and from it up; appends.
    virtual bool getComputersPercentageByReceivedEvents(std::vector<ComputersByReceivedEvents>* buckets,
                                                        const std::vector<std::shared_ptr<groups::INode>>& groups,
                                                        std::uint32_t threshold) = 0;
    // Per day of the purge timeline, the events received and stored; appends. False without a timeline.
    virtual bool getDailyEventsStats(std::vector<DailyEventsStats>* stats) = 0;
    // The histogram of stored events per executable, or per process when perInstance; appends bins of
    // powers of ten in rising order.
    virtual bool getEventsPerExecutable(std::vector<EventsPerExecutableBin>* bins, bool perInstance) = 0;
    // The first and last stored event ids of the UTC range; with a bound outside the calendar, of all
    // events. False, outputs untouched, when the range holds no event.
    virtual bool getEventIdRangeFromTimestampRange(const std::tm& from, const std::tm& to, std::int64_t* first,
                                                   std::int64_t* last) = 0;
    // The scripts a process ran through the script scanning interface, one per event, fragments joined.
    virtual bool hasAmsiFragments(std::int64_t processId) = 0;
    virtual std::vector<AmsiCollectedFragment> getAmsiCollectedFragments(std::int64_t processId) = 0;
};

}  // namespace da
