#pragma once

#include "events/model/BaseEvent.h"

#include <string>
#include <string_view>

namespace events
{

// What a user did or had done to their account; type keeps the agent's code (names below).
class BaseUserActivityEvent : public BaseEvent
{
public:
    // "UserLogin", "UserLogout", "UserActivated", "UserDisabled", "UserAddedToGroup",
    // "UserRemovedFromGroup", "UserCreated", "UserRemoved" for 1 to 8; empty for other values.
    static std::string_view activityTypeName(std::int32_t type);

    std::int32_t type = 0;
    std::u16string userName;
    std::u16string userPrincipalName;
    std::u16string userSID;
    std::uint32_t userSIDNameUse = 0;
    std::u16string doneByUserName;
    std::u16string doneByUserPrincipalName;
    std::u16string doneByUserSID;
    std::uint32_t doneByUserSIDNameUse = 0;

protected:
    BaseUserActivityEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type)
        : BaseEvent(std::move(process), timestamp), type(type)
    {
    }
    BaseUserActivityEvent(const BaseUserActivityEvent&) = default;
};

}  // namespace events
