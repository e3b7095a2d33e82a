#pragma once

#include "events/model/BaseUserActivityEvent.h"

namespace events
{

// An account was activated, disabled, created or removed (types 3, 4, 7, 8).
class UserManagementActivityEvent : public BaseUserActivityEvent
{
public:
    UserManagementActivityEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type);
    UserManagementActivityEvent(const UserManagementActivityEvent&) = default;

    VQ_EVENT_OPERATIONS;
};

}  // namespace events
