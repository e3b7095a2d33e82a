#pragma once

#include "events/model/BaseFileIoEvent.h"

namespace events
{

// A file's information was set, or it was deleted or renamed (codes 69 to 72).
class FileIoInfoEvent : public BaseFileIoEvent
{
public:
    FileIoInfoEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    FileIoInfoEvent(const FileIoInfoEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
