#pragma once

#include "events/model/NetworkEvent.h"

#include <string>
#include <string_view>

namespace events
{

// A TCP operation: 10 "TcpIpSend", 11 "TcpIpReceive", 12 "TcpIpConnect", 13 "TcpIpDisconnect", 14
// "TcpIpRetransmit", 15 "TcpIpAccept", 16 "TcpIpReconnect", 17 "TcpIpFail", 18 "TcpIpCopy".
class TcpIpEvent : public NetworkEvent
{
public:
    TcpIpEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type, std::u16string hostName);
    TcpIpEvent(const TcpIpEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The export's name of a type code; empty for a code without one.
    static std::string_view typeName(std::int64_t code);

    std::int32_t type = 0;
    std::u16string hostName;
};

}  // namespace events
