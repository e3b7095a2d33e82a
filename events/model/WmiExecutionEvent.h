/*
 * Describes one WMI method call, with the client that asked for it and the process it concerned.
 * Process and time come through the constructor; the rest is assigned afterwards.
 */
#pragma once

#include "events/model/WmiActivityEvent.h"

#include <string>

namespace events
{

// A WMI method was executed.
class WmiExecutionEvent : public WmiActivityEvent
{
public:
    WmiExecutionEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    WmiExecutionEvent(const WmiExecutionEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::u16string className;
    std::u16string methodName;
    std::u16string commandLine;
    bool local = false;
    std::u16string clientMachineFQDN;
    ProcessInfoPtr clientProcess;
    ProcessInfoPtr targetProcess;
};

}  // namespace events
