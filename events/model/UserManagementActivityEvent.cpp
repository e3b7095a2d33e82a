#include "events/model/UserManagementActivityEvent.h"

#include "events/model/EventDefinition.h"

UserManagementActivityEvent::UserManagementActivityEvent(ProcessInfoPtr process, utils::TimePoint timestamp,
                                                         std::int32_t type)
    : BaseUserActivityEvent(std::move(process), timestamp, type)
{
}

VQ_DEFINE_EVENT_OPERATIONS(UserManagementActivityEvent)
