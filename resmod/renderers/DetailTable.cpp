/*
 * Collects rows of cells and writes them as one relocatable block: a 16-byte header, a table of
 * row offsets, then each row with its severity, cell offsets and texts. Texts live in one shared
 * pool, and cells keep offsets into it. requiredSize and serialize describe the same layout, so a
 * change to one needs the same change in the other.
 */
#include "resmod/renderers/DetailTable.h"

#include <cstring>

namespace resmod
{
namespace
{
void putU32(std::uint8_t* out, std::uint64_t at, std::uint32_t value) noexcept
{
    // memcpy works at offsets that are not aligned for a 32-bit store.
    std::memcpy(out + at, &value, sizeof(value));
}
}  // namespace

DetailTable::DetailTable(std::uint32_t flags, std::size_t width)
    : m_flags(flags), m_width(width == 0 || width > kMaxCells ? kCells : width), m_pool(1, u'\0')
{
}

bool DetailTable::setCell(std::size_t row, std::size_t cell, std::u16string_view text)
{
    // A row must exist already or be the next one; gaps are refused.
    if (cell >= m_width || row > m_rows.size())
        return false;
    if (row == m_rows.size())
        m_rows.emplace_back();
    // An offset stays valid when the pool grows and moves, which a pointer would not. Setting a
    // cell again appends the new text and redirects the cell.
    const std::uint32_t at = static_cast<std::uint32_t>(m_pool.size());
    m_pool.insert(m_pool.end(), text.begin(), text.end());
    m_pool.push_back(u'\0');
    m_rows[row].cells[cell] = at;
    return true;
}

bool DetailTable::setFirstRowSeverity(std::uint32_t severity)
{
    if (m_rows.empty())
        m_rows.emplace_back();
    m_rows.front().severity = severity;
    return true;
}

std::u16string_view DetailTable::textAt(std::uint32_t poolOffset) const noexcept
{
    // The view ends at the first NUL, so a text with an embedded NUL is shortened here.
    return std::u16string_view(m_pool.data() + poolOffset);
}

std::uint64_t DetailTable::requiredSize() const noexcept
{
    std::uint64_t size = 16 + 4ull * m_rows.size();
    for (const Row& row : m_rows)
    {
        std::uint64_t units = 0;
        for (std::size_t c = 0; c < m_width; ++c)
            units += textAt(row.cells[c]).size();
        // Four bytes of severity, then for each cell a 4-byte offset and a 2-byte terminator, plus
        // the text. One row with the single cell "ab" needs 20 + 4 + 6 + 4 = 34 bytes.
        size += 4 + 6 * m_width + 2 * units;
    }
    return size;
}

bool DetailTable::serialize(std::uint8_t* out, std::uint64_t capacity, std::uint32_t cellCount) const noexcept
{
    const std::uint64_t rows = m_rows.size();
    if (cellCount > m_width || out == nullptr || 16 + 4 * rows >= capacity)
        return false;
    putU32(out, 4, m_flags);
    // The flag lowers only the stored count; the rows below still carry cellCount cells.
    putU32(out, 8, (m_flags & kOneCellFewerFlag) != 0 && cellCount > 0 ? cellCount - 1 : cellCount);
    putU32(out, 12, static_cast<std::uint32_t>(rows));
    std::uint64_t position = 16 + 4 * rows;
    for (std::uint64_t r = 0; r < rows; ++r)
    {
        const Row& row = m_rows[r];
        putU32(out, 16 + 4 * r, static_cast<std::uint32_t>(position));
        const std::uint64_t start = position;
        if (position + 4 + 4ull * cellCount > capacity)
            return false;
        putU32(out, position, row.severity);
        std::uint64_t text = position + 4 + 4ull * cellCount;
        for (std::uint32_t c = 0; c < cellCount; ++c)
        {
            const std::u16string_view value = textAt(row.cells[c]);
            const std::uint64_t bytes = 2 * (value.size() + 1);
            if (text + bytes > capacity)
                return false;
            // Cell offsets count from the start of their row, unlike row offsets, which count from
            // the start of the block. With one cell the first text is at 8.
            putU32(out, start + 4 + 4ull * c, static_cast<std::uint32_t>(text - start));
            std::memcpy(out + text, value.data(), 2 * value.size());
            out[text + 2 * value.size()] = 0;
            out[text + 2 * value.size() + 1] = 0;
            text += bytes;
        }
        position = text;
    }
    // The total size goes in last, so a failed call returns before word 0 is written, although
    // later bytes may have changed.
    putU32(out, 0, static_cast<std::uint32_t>(position));
    return true;
}
}  // namespace resmod
