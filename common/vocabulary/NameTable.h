#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace vocabulary
{

// One (value, name) table of an enumeration that the database stores or clients see. The rows keep
// their written order (some tables are deliberately not in value order) and the table is a constant,
// so every thread reads it without locks and it exists before any static constructor runs.
// Lookups are exact and case-sensitive; a value or a name without a row has no conversion.
template <typename E, std::size_t N>
class NameTable
{
public:
    using Row = std::pair<E, std::string_view>;

    constexpr explicit NameTable(const std::array<Row, N>& rows) : m_rows(rows) {}

    constexpr std::optional<std::string_view> nameOf(E value) const
    {
        for (const auto& row : m_rows)
            if (row.first == value)
                return row.second;
        return std::nullopt;
    }

    constexpr std::optional<E> valueOf(std::string_view name) const
    {
        for (const auto& row : m_rows)
            if (row.second == name)
                return row.first;
        return std::nullopt;
    }

    constexpr const std::array<Row, N>& rows() const { return m_rows; }
    constexpr std::size_t size() const { return N; }

private:
    std::array<Row, N> m_rows;
};

template <typename E, std::size_t N>
constexpr NameTable<E, N> makeNameTable(const std::pair<E, std::string_view> (&rows)[N])
{
    std::array<std::pair<E, std::string_view>, N> copy{};
    std::copy(rows, rows + N, copy.begin());
    return NameTable<E, N>(copy);
}

}  // namespace vocabulary
