#include "events/model/TcpIpEvent.h"

#include "events/model/EventDefinition.h"

TcpIpEvent::TcpIpEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type, std::u16string hostName)
    : NetworkEvent(std::move(process), timestamp), type(type), hostName(std::move(hostName))
{
}

VQ_DEFINE_EVENT_OPERATIONS(TcpIpEvent)
