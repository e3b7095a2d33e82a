/*
 * Constructs the mount event from process and time; vhdFile starts empty and is assigned by the
 * event's creator.
 */
#include "events/model/WinVirtualDiskMountedEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

WinVirtualDiskMountedEvent::WinVirtualDiskMountedEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(WinVirtualDiskMountedEvent)

}  // namespace events
