#pragma once

#include "common/utils/Ticks.h"
#include "db/access/ConsoleSyncRecords.h"

namespace da
{

// The users' directory information. The calling rules are those of IDataAccess.
class IUserDirectoryData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IUserDirectoryData() = default;

    // Users' directory information.
    // Fills the user named by `userId`; a user without a row leaves the record as it was.
    virtual bool getUserInfo(da::ExtendedUserInfo* info) = 0;
};

}  // namespace da
