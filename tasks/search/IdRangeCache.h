#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "db/access/DataAreaSupplier.h"
#include "tasks/search/IdRange.h"

namespace da
{
class IDatabaseServerData;
}  // namespace da

namespace tasks
{

// The id ranges of the tables one search reads, one per table, so that the parts of a search over the same
// table share one position.
class IdRangeCache
{
public:
    // server: a table's smallest and largest id, one object per table read.
    explicit IdRangeCache(da::DataAreaSupplier<da::IDatabaseServerData> server) : m_server(std::move(server)) {}

    // The table's range; an unknown one is read from the table first (begin = smallest id, end = largest + 1),
    // leaving the position as it is.
    IdRange& get(const std::string& table, std::string_view column);
    void clear() { m_ranges.clear(); }

private:
    da::DataAreaSupplier<da::IDatabaseServerData> m_server;
    std::unordered_map<std::string, IdRange> m_ranges;
};

}  // namespace tasks
