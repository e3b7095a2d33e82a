#include "db/mssql/BulkColumnPositions.h"

#include <fmt/format.h>

namespace dbc::ms_sql
{
namespace
{

std::string trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

BulkColumnPositions& BulkColumnPositions::instance()
{
    static BulkColumnPositions cache;
    return cache;
}

std::vector<std::int32_t> BulkColumnPositions::positions(std::string_view table, std::string_view columns,
                                                         const Lookup& lookup)
{
    std::lock_guard lock(m_mutex);
    const std::string key = fmt::format("{}.{}", table, columns);
    if (const auto found = m_cache.find(key); found != m_cache.end())
        return found->second;

    const bool temporary = !table.empty() && table.front() == '#';
    const std::string prefix = temporary ? "tempdb." : "";
    const std::string objectName = (temporary ? std::string("tempdb..") : std::string()) + std::string(table);
    std::vector<std::int32_t> result;
    for (;;)
    {
        const auto comma = columns.find(',');
        const std::string name = trimmed(columns.substr(0, comma));
        result.push_back(name.empty() ? -1 : lookup(prefix, objectName, name));
        if (comma == std::string_view::npos)
            break;
        columns.remove_prefix(comma + 1);
    }
    m_cache.emplace(key, result);
    return result;
}

std::size_t BulkColumnPositions::cachedLists() const
{
    std::lock_guard lock(m_mutex);
    return m_cache.size();
}

}  // namespace dbc::ms_sql
