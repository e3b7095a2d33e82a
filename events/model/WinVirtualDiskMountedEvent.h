#pragma once

#include "events/model/BaseEvent.h"
#include "events/model/FileTarget.h"

namespace events
{

// A virtual disk file was mounted.
class WinVirtualDiskMountedEvent : public BaseEvent
{
public:
    WinVirtualDiskMountedEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    WinVirtualDiskMountedEvent(const WinVirtualDiskMountedEvent&) = default;

    VQ_EVENT_OPERATIONS;

    FileTarget vhdFile;
};

}  // namespace events
