#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/FileDirRecords.h"

namespace da
{

// The file and directory id cache. The calling rules are those of DataAreas.
class IFileDirCacheData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IFileDirCacheData() = default;

    // File and directory id cache.
    // At most limit file names and limit directory names of recent event rows, most used first, with
    // their ids; their last-use dates move to today (MySQL).
    virtual PopularFilesAndDirectories getMostPopularFilesAndDirectories(std::uint64_t limit) = 0;
};

}  // namespace da
