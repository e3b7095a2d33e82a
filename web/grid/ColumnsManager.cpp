/*
 * Holds grid columns in an ordered map whose comparison ignores ASCII case, so lookup, replacement
 * and listing order follow one rule.
 */
#include "web/grid/ColumnsManager.h"

#include <algorithm>

namespace json_generator
{
namespace
{

// Unsigned, so that bytes above 0x7F sort after ASCII whether or not char is signed.
unsigned char lowered(char c) noexcept
{
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

}  // namespace

bool ColumnsManager::CaseInsensitiveLess::operator()(std::string_view left, std::string_view right) const noexcept
{
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](char a, char b) { return lowered(a) < lowered(b); });
}

ColumnsManager::Entry* ColumnsManager::find(std::string_view frontendId)
{
    auto found = m_entries.find(frontendId);
    return found == m_entries.end() ? nullptr : &found->second;
}

const ColumnsManager::Entry* ColumnsManager::find(std::string_view frontendId) const
{
    auto found = m_entries.find(frontendId);
    return found == m_entries.end() ? nullptr : &found->second;
}

ColumnsManager::Entry& ColumnsManager::insertOrReplace(const ColumnInfo& column)
{
    auto found = m_entries.find(column.frontendId);
    if (found != m_entries.end())
    {
        // The key keeps its first spelling: after "Name" and then "NAME", the key is "Name" and
        // the column's frontendId "NAME".
        found->second.column = column;
        return found->second;
    }
    return m_entries.emplace(column.frontendId, Entry{column, 0}).first->second;
}

std::vector<const ColumnInfo*> ColumnsManager::columnsWithUsage(std::uint32_t mask) const
{
    std::vector<const ColumnInfo*> columns;
    for (const auto& [key, entry] : m_entries)
        if ((entry.usage & mask) != 0)
            columns.push_back(&entry.column);
    return columns;
}

}  // namespace json_generator
