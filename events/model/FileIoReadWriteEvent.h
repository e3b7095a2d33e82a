#pragma once

#include "events/model/BaseFileIoEvent.h"

namespace events
{

// A file was opened, read or written (codes 1, 67, 68, 73).
class FileIoReadWriteEvent : public BaseFileIoEvent
{
public:
    FileIoReadWriteEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    FileIoReadWriteEvent(const FileIoReadWriteEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
