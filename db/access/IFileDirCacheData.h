#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/FileDirRecords.h"

namespace da
{

// The file and directory id cache. The calling rules are those of IDataAccess.
class IFileDirCacheData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IFileDirCacheData() = default;

    // File and directory id cache.
    // At most limit file names and limit directory names of recent event rows, most used first, with
    // their ids; their last-use dates move to today (MySQL). Both vectors are cleared first.
    virtual bool getMostPopularFilesAndDirectories(std::uint64_t limit, std::vector<FileInfo>* files,
                                                   std::vector<DirectoryInfo>* directories) = 0;
};

}  // namespace da
