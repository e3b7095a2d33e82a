#pragma once

#include "db/access/IComputersData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeComputersData : public da::IComputersData
{
public:
    bool getMachine(da::Machine*, std::int32_t) override { return script.call<bool>("getMachine"); }
    bool getInterfacesFromID(std::vector<da::NetworkAdapter>*, std::int32_t) override
    {
        return script.call<bool>("getInterfacesFromID");
    }
    bool getGroupsNames(const std::vector<std::int32_t>&, std::vector<std::string>*) override
    {
        return script.call<bool>("getGroupsNames");
    }
    bool updateClientAgentVersion(std::uint32_t, const da::AgentVersionNumbers&) override
    {
        return script.call<bool>("updateClientAgentVersion");
    }
    bool getComputersPercentageByReceivedEvents(std::vector<da::ComputersByReceivedEvents>*,
                                                const std::vector<std::shared_ptr<groups::INode>>&,
                                                std::uint32_t) override
    {
        return script.call<bool>("getComputersPercentageByReceivedEvents");
    }
    bool getDailyEventsStats(std::vector<da::DailyEventsStats>*) override
    {
        return script.call<bool>("getDailyEventsStats");
    }
    bool getEventsPerExecutable(std::vector<da::EventsPerExecutableBin>*, bool) override
    {
        return script.call<bool>("getEventsPerExecutable");
    }
    bool getEventIdRangeFromTimestampRange(const std::tm&, const std::tm&, std::int64_t*, std::int64_t*) override
    {
        return script.call<bool>("getEventIdRangeFromTimestampRange");
    }
    bool hasAmsiFragments(std::int64_t) override { return script.call<bool>("hasAmsiFragments"); }
    std::vector<da::AmsiCollectedFragment> getAmsiCollectedFragments(std::int64_t) override
    {
        return script.call<std::vector<da::AmsiCollectedFragment>>("getAmsiCollectedFragments");
    }

    FakeDataScript script;
};

}  // namespace vqtest
