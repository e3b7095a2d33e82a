#pragma once

#include <cstdint>
#include <string>

namespace eventwriter
{

// What one step learned while resolving file names (or directories): how many records it had, and how
// many names came from the id cache, were found in the database, or were inserted.
struct FileDirStatistics
{
    std::uint64_t total = 0;
    std::uint64_t fromCache = 0;
    std::uint64_t fromDb = 0;
    std::uint64_t inserted = 0;

    // "fromCache/fromDb/inserted/total", the order of the writer's statistics lines.
    std::string toString() const;
};

}  // namespace eventwriter
