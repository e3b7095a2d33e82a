#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace resmod
{
// Rows of localised cells that a renderer fills for one record, and their serialised form.
class DetailTable
{
public:
    static constexpr std::size_t kCells = 8;
    static constexpr std::size_t kMaxCells = 15;
    static constexpr std::uint32_t kOrdinarySeverity = 0x10000000;
    static constexpr std::uint32_t kOneCellFewerFlag = 8;

    // Rows of `width` cells (1 to kMaxCells); renderers whose rows are narrower or wider than the usual 8 say so.
    explicit DetailTable(std::uint32_t flags = 0, std::size_t width = kCells);

    std::size_t width() const noexcept { return m_width; }
    // Appends a row when `row` is the row count; fails for a later row or a cell past the last.
    bool setCell(std::size_t row, std::size_t cell, std::u16string_view text);
    bool setFirstRowSeverity(std::uint32_t severity);
    std::size_t rowCount() const noexcept { return m_rows.size(); }
    // Bytes that serialize needs at most, whatever cell count it is given.
    std::uint64_t requiredSize() const noexcept;
    // Writes the table with `cellCount` cells a row; false when it does not fit or the count is too large.
    bool serialize(std::uint8_t* out, std::uint64_t capacity, std::uint32_t cellCount) const noexcept;

private:
    struct Row
    {
        std::uint32_t severity = kOrdinarySeverity;
        std::array<std::uint32_t, kMaxCells> cells{};
    };
    std::u16string_view textAt(std::uint32_t poolOffset) const noexcept;

    std::uint32_t m_flags;
    std::size_t m_width;
    std::vector<char16_t> m_pool;
    std::vector<Row> m_rows;
};
}  // namespace resmod
