#pragma once

#include "events/model/BaseEvent.h"

#include <string_view>

namespace events
{

// A process started or ended; type keeps the agent's code (1 "CreateProcess", 2 "ProcessTerminate", 3
// "Process/DCStart", 4 "Process/DCEnd", 5 "Process/Created", 6 "Process/DCCreated", 39
// "Process/Zombie", 40 "Process/PosixExec").
class ProcessEvent : public BaseEvent
{
public:
    ProcessEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    ProcessEvent(const ProcessEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The export's name of a type code; empty for a code without one.
    static std::string_view typeName(std::int64_t code);

    std::int32_t type = 0;
};

}  // namespace events
