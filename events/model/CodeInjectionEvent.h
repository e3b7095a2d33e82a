#pragma once

#include "events/model/BaseEvent.h"

namespace events
{

// The acting process injected code into another process (techniques 0 to 2, and -1).
class CodeInjectionEvent : public BaseEvent
{
public:
    CodeInjectionEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    CodeInjectionEvent(const CodeInjectionEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::int32_t codeInjectionType = 0;
    ProcessInfoPtr targetProcess;
};

}  // namespace events
