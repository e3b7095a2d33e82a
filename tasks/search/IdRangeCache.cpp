/*
 * Looks up a table's id range by table name and reads its limits from the database while a field
 * is still -1.
 */
#include "tasks/search/IdRangeCache.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "db/access/IDatabaseServerData.h"

#include <fmt/format.h>

namespace tasks
{

IdRange& IdRangeCache::get(const std::string& table, std::string_view column)
{
    // References to unordered_map elements survive later insertions, so steps can hold on to this
    // range until clear() is called.
    IdRange& range = m_ranges[table];
    if (range.begin == -1 || range.end == -1 || range.position == -1)
    {
        const std::optional<std::pair<std::int64_t, std::int64_t>> minMax = m_server()->getMinMax(table, column);
        if (!minMax)
            throw std::runtime_error(fmt::format("Cannot read the id range of {}", table));
        range.begin = minMax->first;
        range.end = minMax->second + 1;
    }
    return range;
}

}  // namespace tasks
