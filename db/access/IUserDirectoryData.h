#pragma once

#include <cstdint>
#include <optional>

#include "common/utils/Ticks.h"
#include "db/access/ConsoleSyncRecords.h"

namespace da
{

// The users' directory information. The calling rules are those of DataAreas.
class IUserDirectoryData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IUserDirectoryData() = default;

    // Users' directory information.
    // The user with the id, as stored; empty for a user without a row.
    virtual std::optional<ExtendedUserInfo> getUserInfo(std::int32_t userId) = 0;
};

}  // namespace da
