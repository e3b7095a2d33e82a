/*
 * Describes one WMI query and the client that ran it; the fields keep their empty defaults until
 * the event's creator assigns them.
 */
#pragma once

#include "events/model/WmiActivityEvent.h"

#include <string>

namespace events
{

// A WMI query was run.
class WmiQueryEvent : public WmiActivityEvent
{
public:
    WmiQueryEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    WmiQueryEvent(const WmiQueryEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::u16string query;
    bool local = false;
    std::u16string clientMachineFQDN;
    ProcessInfoPtr clientProcess;
};

}  // namespace events
