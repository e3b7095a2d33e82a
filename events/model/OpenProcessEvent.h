#pragma once

#include "events/model/BaseEvent.h"

namespace events
{

// The acting process opened another process.
class OpenProcessEvent : public BaseEvent
{
public:
    OpenProcessEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    OpenProcessEvent(const OpenProcessEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::uint32_t accessRights = 0;
    ProcessInfoPtr targetProcess;
};

}  // namespace events
