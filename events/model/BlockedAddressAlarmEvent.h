#pragma once

#include "common/utils/IpAddress.h"
#include "events/model/AlarmEvent.h"

#include <string>

namespace events
{

// The agent's web access filter blocked an address.
class BlockedAddressAlarmEvent : public AlarmEvent
{
public:
    BlockedAddressAlarmEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    BlockedAddressAlarmEvent(const BlockedAddressAlarmEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::uint32_t status = 0;
    std::u16string URL;
    std::u16string referrer;
    utils::IpAddress address;
};

}  // namespace events
