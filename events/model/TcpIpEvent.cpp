/*
 * Builds the event for one TCP operation and translates its type code into a name.
 */
#include "events/model/TcpIpEvent.h"

#include "events/model/CodeName.h"
#include "events/model/EventDefinition.h"

namespace events
{

// The type is stored unchecked, so a code outside the table is kept and only its name is missing.
TcpIpEvent::TcpIpEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type, std::u16string hostName)
    : NetworkEvent(std::move(process), timestamp), type(type), hostName(std::move(hostName))
{
}

std::string_view TcpIpEvent::typeName(std::int64_t code)
{
    // The codes start at 10, so the position in the table is not the code: 12 is the third entry,
    // "TcpIpConnect".
    static constexpr CodeName kNames[] = {
        {10, "TcpIpSend"},       {11, "TcpIpReceive"},    {12, "TcpIpConnect"},
        {13, "TcpIpDisconnect"}, {14, "TcpIpRetransmit"}, {15, "TcpIpAccept"},
        {16, "TcpIpReconnect"},  {17, "TcpIpFail"},       {18, "TcpIpCopy"},
    };
    return nameOfCode(kNames, code);
}

VQ_DEFINE_EVENT_OPERATIONS(TcpIpEvent)

}  // namespace events
