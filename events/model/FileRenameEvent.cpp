/*
 * Builds rename events with their type code already set, and defines their cloning and dispatch.
 */
#include "events/model/FileRenameEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

FileRenameEvent::FileRenameEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : FileIoInfoEvent(std::move(process), timestamp)
{
    // An inherited member cannot stand in the initializer list, so it is assigned here.
    type = kRenameType;
}

VQ_DEFINE_EVENT_OPERATIONS(FileRenameEvent)

}  // namespace events
