/*
 * Builds machine description events, which carry no process, names OS families and defines cloning
 * and dispatch.
 */
#include "events/model/MachineDataEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

MachineDataEvent::MachineDataEvent(utils::TimePoint timestamp) : BaseEvent(timestamp) {}

std::string_view MachineDataEvent::osFamilyName(std::uint32_t family)
{
    static constexpr std::string_view kNames[] = {"Windows", "OSX", "Linux", "Any"};
    // The bound check turns family 4 and above into an empty name.
    return family < std::size(kNames) ? kNames[family] : std::string_view{};
}

VQ_DEFINE_EVENT_OPERATIONS(MachineDataEvent)

}  // namespace events
