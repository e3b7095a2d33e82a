/*
 * Joins the four counters with slashes, such as 3/5/2/10.
 */
#include "db/eventwriter/FileDirStatistics.h"

#include <fmt/format.h>

std::string FileDirStatistics::toString() const
{
    return fmt::format("{}/{}/{}/{}", fromCache, fromDb, inserted, total);
}
