#pragma once

#include <cstdint>

namespace tasks
{

// A half-open interval [begin, end) of a table's row ids and the next id to search; -1 while unknown.
struct IdRange
{
    std::int64_t begin = -1;
    std::int64_t position = -1;
    std::int64_t end = -1;
};

}  // namespace tasks
