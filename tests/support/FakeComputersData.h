/*
 * Lets code that looks up machines, event statistics and AMSI fragments, or stores an agent
 * version, run in a test without a database. Each call goes straight to the one script under the
 * method's name, and the arguments are left out, so an answer cannot depend on which machine,
 * group or event was asked for.
 */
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
    std::optional<da::Machine> getMachine(std::int32_t) override
    {
        return script.call<std::optional<da::Machine>>("getMachine");
    }
    std::vector<da::NetworkAdapter> getInterfacesFromID(std::int32_t) override
    {
        return script.call<std::vector<da::NetworkAdapter>>("getInterfacesFromID");
    }
    std::vector<std::string> getGroupsNames(const std::vector<std::int32_t>&) override
    {
        return script.call<std::vector<std::string>>("getGroupsNames");
    }
    void updateClientAgentVersion(std::uint32_t, const da::AgentVersionNumbers&) override
    {
        return script.call<void>("updateClientAgentVersion");
    }
    std::vector<da::ComputersByReceivedEvents>
    getComputersPercentageByReceivedEvents(const std::vector<std::shared_ptr<groups::INode>>&, std::uint32_t) override
    {
        return script.call<std::vector<da::ComputersByReceivedEvents>>("getComputersPercentageByReceivedEvents");
    }
    std::optional<std::vector<da::DailyEventsStats>> getDailyEventsStats() override
    {
        // Without a scripted answer this is an empty optional, which is not the same as an
        // optional holding an empty list; a test for the second case has to script it.
        return script.call<std::optional<std::vector<da::DailyEventsStats>>>("getDailyEventsStats");
    }
    std::vector<da::EventsPerExecutableBin> getEventsPerExecutable(bool) override
    {
        return script.call<std::vector<da::EventsPerExecutableBin>>("getEventsPerExecutable");
    }
    std::optional<std::pair<std::int64_t, std::int64_t>> getEventIdRangeFromTimestampRange(const std::tm&,
                                                                                           const std::tm&) override
    {
        // The two times are neither compared nor checked, so a range that ends before it starts is
        // answered like any other.
        return script.call<std::optional<std::pair<std::int64_t, std::int64_t>>>("getEventIdRangeFromTimestampRange");
    }
    // Not derived from the fragments below: scripting two fragments leaves this false until it is
    // scripted as well.
    bool hasAmsiFragments(std::int64_t) override { return script.call<bool>("hasAmsiFragments"); }
    std::vector<da::AmsiCollectedFragment> getAmsiCollectedFragments(std::int64_t) override
    {
        return script.call<std::vector<da::AmsiCollectedFragment>>("getAmsiCollectedFragments");
    }

    FakeDataScript script;
};

}  // namespace vqtest
