#pragma once

#include <cstdint>
#include <string_view>

#include "resmod/renderers/DetailTable.h"

namespace resmod
{
// The one-cell detail table that the line forms of renderers return: one text a row, blank rows between groups.
class DetailLines
{
public:
    void appendLine(std::u16string_view text) { m_table.setCell(m_table.rowCount(), 0, text); }
    void appendBlankLine() { appendLine(std::u16string_view()); }
    // The severity word of the first line (a new line otherwise).
    void setFirstSeverity(std::uint32_t severity) { m_table.setFirstRowSeverity(severity); }
    std::size_t rowCount() const noexcept { return m_table.rowCount(); }
    const DetailTable& table() const noexcept { return m_table; }

private:
    DetailTable m_table{0, 1};
};

// The detail-table ending for lines: 0, 18002 (size stored), 7010 or 18004.
std::uint32_t finishDetailLines(const DetailLines& lines, std::uint8_t* out, std::uint64_t capacity) noexcept;
}  // namespace resmod
