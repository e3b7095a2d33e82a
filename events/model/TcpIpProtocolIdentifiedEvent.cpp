/*
 * Builds the event that reports which protocol a connection speaks, with its host name and
 * direction.
 */
#include "events/model/TcpIpProtocolIdentifiedEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

// The host name comes before the protocol here, but the members are declared the other way round.
// Both are UTF-16 strings, so swapped arguments would still compile.
TcpIpProtocolIdentifiedEvent::TcpIpProtocolIdentifiedEvent(ProcessInfoPtr process, utils::TimePoint timestamp,
                                                           std::u16string hostName, std::u16string protocol,
                                                           std::optional<bool> inbound)
    : NetworkEvent(std::move(process), timestamp),
      protocol(std::move(protocol)),
      hostName(std::move(hostName)),
      inbound(inbound)
{
}

VQ_DEFINE_EVENT_OPERATIONS(TcpIpProtocolIdentifiedEvent)

}  // namespace events
