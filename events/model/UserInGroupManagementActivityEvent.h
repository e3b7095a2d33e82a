#pragma once

#include "events/model/UserManagementActivityEvent.h"

#include <string>

namespace events
{

// A user was added to (5) or removed from (6) a group.
class UserInGroupManagementActivityEvent : public UserManagementActivityEvent
{
public:
    UserInGroupManagementActivityEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type);
    UserInGroupManagementActivityEvent(const UserInGroupManagementActivityEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::u16string groupSID;
    std::u16string groupName;
    std::uint32_t groupSIDNameUse = 0;
};

}  // namespace events
