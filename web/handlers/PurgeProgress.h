#pragma once

#include <cstdint>

namespace web
{

// How far the database purge that runs now has got, as estimated from the previous purges.
struct PurgeProgress
{
    double percentDone = 0;  // 0 to 100
    std::int64_t msLeft = 0;
};

}  // namespace web
