/*
 * Builds behavioural events and names their types by position in a fixed table. The constructor
 * leaves behaviorType at 0, which the table calls "Unknown", until the maker sets it.
 */
#include "events/model/BehavioralEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

BehavioralEvent::BehavioralEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

std::string_view BehavioralEvent::behaviorTypeName(std::uint32_t type)
{
    // The position is the code, so inserting a name anywhere but at the end would rename the codes
    // after it.
    static constexpr std::string_view kNames[] = {"Unknown",
                                                  "WrBarrier1",
                                                  "WrBarrier2",
                                                  "RenameBarrier1",
                                                  "RenameBarrier2",
                                                  "MultiextWrBarrier1",
                                                  "MultiextWrBarrier2",
                                                  "MultiextRenameBarrier1",
                                                  "MultiextRenameBarrier2",
                                                  "BlobDetection"};
    // The type is unsigned, so one upper bound is enough: 9 gives "BlobDetection", 10 an empty
    // view.
    return type < std::size(kNames) ? kNames[type] : std::string_view{};
}

VQ_DEFINE_EVENT_OPERATIONS(BehavioralEvent)

}  // namespace events
