/*
 * Builds a remote logon event through UserLogonActivityEvent; the remote host name and address
 * stay unset until the creator assigns them.
 */
#include "events/model/UserRemoteLogonActivityEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

UserRemoteLogonActivityEvent::UserRemoteLogonActivityEvent(ProcessInfoPtr process, utils::TimePoint timestamp,
                                                           std::int32_t type)
    : UserLogonActivityEvent(std::move(process), timestamp, type)
{
}

VQ_DEFINE_EVENT_OPERATIONS(UserRemoteLogonActivityEvent)

}  // namespace events
