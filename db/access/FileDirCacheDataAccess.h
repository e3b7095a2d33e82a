#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IFileDirCacheData.h"

namespace da
{

// IFileDirCacheData on the calling thread's connection of the shared core.
class FileDirCacheDataAccess : public virtual DataAccessArea, public virtual IFileDirCacheData
{
public:
    using time_point = utils::TimePoint;

    explicit FileDirCacheDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    da::PopularFilesAndDirectories getMostPopularFilesAndDirectories(std::uint64_t limit) override;
};

}  // namespace da
