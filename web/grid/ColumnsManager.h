#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "web/grid/ColumnInfo.h"

namespace json_generator
{

// Usage bits of a column in the statement being written.
namespace column_usage
{
inline constexpr std::uint32_t kRequested = 0x1;
inline constexpr std::uint32_t kWhere = 0x2;
inline constexpr std::uint32_t kHaving = 0x4;
inline constexpr std::uint32_t kOrderBy = 0x8;
inline constexpr std::uint32_t kGroupBy = 0x10;
inline constexpr std::uint32_t kAny = 0x1F;
}  // namespace column_usage

// The column map of a grid query: frontend id (any case) to the column and the usage bits a builder
// sets on its own copy. Keys are ordered as their bytes compare after ASCII letters are lower-cased.
class ColumnsManager
{
public:
    struct Entry
    {
        ColumnInfo column;
        std::uint32_t usage = 0;
    };

    struct CaseInsensitiveLess
    {
        using is_transparent = void;
        bool operator()(std::string_view left, std::string_view right) const noexcept;
    };
    using Map = std::map<std::string, Entry, CaseInsensitiveLess>;

    ColumnsManager() = default;
    explicit ColumnsManager(std::int64_t line) : m_line(line) {}

    Entry* find(std::string_view frontendId);
    const Entry* find(std::string_view frontendId) const;
    // Inserts under the column's frontend id; an existing entry keeps its key and usage bits and takes
    // the new column.
    Entry& insertOrReplace(const ColumnInfo& column);
    // The columns whose usage has any bit of the mask, in key order.
    std::vector<const ColumnInfo*> columnsWithUsage(std::uint32_t mask) const;

    Map& entries() noexcept { return m_entries; }
    const Map& entries() const noexcept { return m_entries; }
    std::int64_t line() const noexcept { return m_line; }
    bool empty() const noexcept { return m_entries.empty(); }

private:
    Map m_entries;
    std::int64_t m_line = 0;
};

}  // namespace json_generator
