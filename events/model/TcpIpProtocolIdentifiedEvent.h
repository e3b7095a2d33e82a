#pragma once

#include "events/model/NetworkEvent.h"

#include <optional>
#include <string>

namespace events
{

// The agent identified the application protocol of a connection.
class TcpIpProtocolIdentifiedEvent : public NetworkEvent
{
public:
    TcpIpProtocolIdentifiedEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::u16string hostName,
                                 std::u16string protocol, std::optional<bool> inbound);
    TcpIpProtocolIdentifiedEvent(const TcpIpProtocolIdentifiedEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::u16string protocol;
    std::u16string hostName;
    std::optional<bool> inbound;  // accepted rather than opened
};

}  // namespace events
