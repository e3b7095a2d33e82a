/*
 * Describes a firewall alarm whose constructor takes just the process and time; the details are
 * public members to be set afterwards.
 */
#pragma once

#include "common/utils/IpAddress.h"
#include "events/model/AlarmEvent.h"
#include "events/model/MacAddress.h"

#include <optional>
#include <string>

namespace events
{

// The local firewall detected an attack.
class FirewallDetectionAlarmEvent : public AlarmEvent
{
public:
    FirewallDetectionAlarmEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    FirewallDetectionAlarmEvent(const FirewallDetectionAlarmEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::uint32_t eventID = 0;
    std::uint16_t protocol = 0;
    std::uint32_t flags = 0;
    // Without a value no name was set, which differs from an empty name.
    std::optional<std::u16string> threatName;
    utils::IpAddress source;
    utils::IpAddress destination;
    // Unset differs from an address whose value is 0.
    std::optional<MacAddress> sourceMAC;
    std::optional<MacAddress> destinationMAC;
    std::optional<MacAddress> ARPDetectionMAC;
};

}  // namespace events
