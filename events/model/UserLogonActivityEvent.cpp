/*
 * Builds a logon or logoff event; the logon details beyond the type are filled in afterwards.
 */
#include "events/model/UserLogonActivityEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

UserLogonActivityEvent::UserLogonActivityEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type)
    : BaseUserActivityEvent(std::move(process), timestamp, type)
{
}

VQ_DEFINE_EVENT_OPERATIONS(UserLogonActivityEvent)

}  // namespace events
