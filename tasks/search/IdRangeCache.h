#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "tasks/search/IdRange.h"

namespace da
{
class IDataAccessFactory;
}

namespace tasks
{

// The id ranges of the tables one search reads, one per table, so that the parts of a search over the same
// table share one position.
class IdRangeCache
{
public:
    explicit IdRangeCache(da::IDataAccessFactory& dataAccessFactory) : m_dataAccessFactory(dataAccessFactory) {}

    // The table's range; an unknown one is read from the table first (begin = smallest id, end = largest + 1),
    // leaving the position as it is.
    IdRange& get(const std::string& table, std::string_view column);
    void clear() { m_ranges.clear(); }

private:
    da::IDataAccessFactory& m_dataAccessFactory;
    std::unordered_map<std::string, IdRange> m_ranges;
};

}  // namespace tasks
