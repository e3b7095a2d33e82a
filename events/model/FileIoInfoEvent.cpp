/*
 * Constructs FileIoInfoEvent through the shared file I/O base and defines its cloning and
 * dispatch.
 */
#include "events/model/FileIoInfoEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

FileIoInfoEvent::FileIoInfoEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseFileIoEvent(std::move(process), timestamp)
{
}

VQ_DEFINE_EVENT_OPERATIONS(FileIoInfoEvent)

}  // namespace events
