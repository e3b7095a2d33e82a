/*
 * Describes a WMI subscription as a filter with its query and a consumer with its handler. The
 * fields are assigned after construction.
 */
#pragma once

#include "events/model/UserInfo.h"
#include "events/model/WmiActivityEvent.h"

#include <optional>
#include <string>

namespace events
{

// A permanent WMI event subscription was created.
class WmiPersistenceEvent : public WmiActivityEvent
{
public:
    WmiPersistenceEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    WmiPersistenceEvent(const WmiPersistenceEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // Empty when no user is known, which differs from a UserInfo with blank fields.
    std::optional<UserInfo> triggeringUser;
    std::u16string filterName;
    std::u16string filterQuery;
    std::u16string consumerName;
    std::u16string handler;
};

}  // namespace events
