/*
 * Builds an account change event by handing its arguments to BaseUserActivityEvent; the type code
 * is passed on without a check here.
 */
#include "events/model/UserManagementActivityEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

UserManagementActivityEvent::UserManagementActivityEvent(ProcessInfoPtr process, utils::TimePoint timestamp,
                                                         std::int32_t type)
    : BaseUserActivityEvent(std::move(process), timestamp, type)
{
}

VQ_DEFINE_EVENT_OPERATIONS(UserManagementActivityEvent)

}  // namespace events
