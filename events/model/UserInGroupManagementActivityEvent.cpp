/*
 * Builds a group membership event on top of the account event.
 */
#include "events/model/UserInGroupManagementActivityEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

// Only the type is passed on to the base; the group's SID, name and SID use stay empty or 0 until
// the creator sets them.
UserInGroupManagementActivityEvent::UserInGroupManagementActivityEvent(ProcessInfoPtr process,
                                                                       utils::TimePoint timestamp, std::int32_t type)
    : UserManagementActivityEvent(std::move(process), timestamp, type)
{
}

VQ_DEFINE_EVENT_OPERATIONS(UserInGroupManagementActivityEvent)

}  // namespace events
