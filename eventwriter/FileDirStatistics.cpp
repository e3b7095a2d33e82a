#include "eventwriter/FileDirStatistics.h"

#include <fmt/format.h>

namespace eventwriter
{

std::string FileDirStatistics::toString() const
{
    return fmt::format("{}/{}/{}/{}", fromCache, fromDb, inserted, total);
}

}  // namespace eventwriter
