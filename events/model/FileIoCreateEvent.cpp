/*
 * Builds FileIoCreateEvent by passing process and timestamp to its base, and defines its cloning
 * and dispatch.
 */
#include "events/model/FileIoCreateEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

FileIoCreateEvent::FileIoCreateEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseFileIoEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(FileIoCreateEvent)

}  // namespace events
