#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IUserDirectoryData.h"

namespace da
{

// IUserDirectoryData on the calling thread's connection of the shared core.
class UserDirectoryDataAccess : public virtual DataAccessArea, public virtual IUserDirectoryData
{
public:
    using time_point = utils::TimePoint;

    explicit UserDirectoryDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<da::ExtendedUserInfo> getUserInfo(std::int32_t userId) override;
};

}  // namespace da
