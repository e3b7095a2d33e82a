#pragma once

#include "events/model/BaseFileIoEvent.h"

namespace events
{

// A file was created (codes 2, 64, 255).
class FileIoCreateEvent : public BaseFileIoEvent
{
public:
    FileIoCreateEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    FileIoCreateEvent(const FileIoCreateEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
