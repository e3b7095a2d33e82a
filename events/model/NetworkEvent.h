#pragma once

#include "common/utils/IpAddress.h"
#include "events/model/BaseEvent.h"

namespace events
{

// A network operation of the acting process with its remote endpoint (family and port start at
// unknown and 0; the builder fills them).
class NetworkEvent : public BaseEvent
{
public:
    utils::IpAddress address;

protected:
    NetworkEvent(ProcessInfoPtr process, utils::TimePoint timestamp) : BaseEvent(std::move(process), timestamp) {}
    NetworkEvent(const NetworkEvent&) = default;
};

}  // namespace events
