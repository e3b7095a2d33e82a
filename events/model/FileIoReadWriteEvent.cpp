/*
 * Constructs FileIoReadWriteEvent from a process and a timestamp, and defines its cloning and
 * visitor dispatch.
 */
#include "events/model/FileIoReadWriteEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

FileIoReadWriteEvent::FileIoReadWriteEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseFileIoEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(FileIoReadWriteEvent)

}  // namespace events
