#pragma once

#include <optional>

#include "events/model/UserInfo.h"

namespace pbEvents
{
class UserInfoRecord;
}

namespace events
{
class IRecordContext;

// The account a UserInfoRecord names. Empty when the record lacks its SID or its SID name use: such
// a user cannot be told from another. It reports nothing; each caller reports in its own words.
std::optional<UserInfo> toUserInfo(const IRecordContext& context, const pbEvents::UserInfoRecord& record);

}  // namespace events
