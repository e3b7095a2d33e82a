/*
 * Declares a logon event that also says where the logon came from, by host name, by address, by
 * both or by neither.
 */
#pragma once

#include "common/utils/IpAddress.h"
#include "events/model/UserLogonActivityEvent.h"

#include <optional>
#include <string>

namespace events
{

// A logon from another computer (logon types 3, 8, 10, 12).
class UserRemoteLogonActivityEvent : public UserLogonActivityEvent
{
public:
    UserRemoteLogonActivityEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type);
    UserRemoteLogonActivityEvent(const UserRemoteLogonActivityEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // Unset means no name was given, which differs from an empty string; test it before use.
    std::optional<std::u16string> hostname;
    std::optional<utils::IpAddress> address;
};

}  // namespace events
