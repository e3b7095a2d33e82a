#pragma once

#include "events/model/BaseUserActivityEvent.h"

#include <optional>
#include <string>

namespace events
{

// A user logged on (1) or off (2).
class UserLogonActivityEvent : public BaseUserActivityEvent
{
public:
    UserLogonActivityEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type);
    UserLogonActivityEvent(const UserLogonActivityEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The Windows logon type number (2 interactive, 3 network, 10 remote interactive...), as sent.
    enum class LogonType : std::int32_t
    {
    };

    LogonType logonType{};
    std::u16string authenticationPackageName;
    std::u16string logonProcessName;
    std::optional<bool> elevatedToken;
    std::optional<std::uint64_t> logonId;
    std::optional<std::uint64_t> linkedLogonId;
};

}  // namespace events
