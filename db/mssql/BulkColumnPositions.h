#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dbc::ms_sql
{

// Positions (from 1, in column-id order) of a bulk load's columns in its table, computed once per
// table and column list for the life of the process.
class BulkColumnPositions
{
public:
    // Asks the server for one column: the catalogue prefix ("tempdb." for temporary tables, else
    // empty), the object name as the server's Object_ID function wants it, and the column name.
    // Returns -1 when the table has no such column.
    using Lookup = std::function<std::int32_t(const std::string& catalogPrefix, const std::string& objectName,
                                              const std::string& column)>;

    static BulkColumnPositions& instance();

    // Positions for the ","-separated list (blanks around names ignored, an empty name gives -1), cached
    // under "table.list" exactly as given. The whole computation holds the lock, so concurrent first
    // loads into one table ask the server once.
    std::vector<std::int32_t> positions(std::string_view table, std::string_view columns, const Lookup& lookup);

    std::size_t cachedLists() const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::vector<std::int32_t>> m_cache;
};

}  // namespace dbc::ms_sql
