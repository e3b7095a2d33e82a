#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace resmod
{
// One row of a table export: cells of UTF-8 or ASCII bytes without terminators, each found by its offset.
class ExportRow
{
public:
    bool writeBytes(const void* bytes, std::size_t length);
    bool writeInt64(std::int64_t value);
    bool writeUInt64(std::uint64_t value);
    bool writeUInt32(std::uint32_t value) { return writeUInt64(value); }
    bool writeUInt16(std::uint16_t value) { return writeUInt64(value); }
    // A null text gives an empty cell.
    bool writeWideString(const char16_t* text);
    // False, and no cell, for no bytes.
    bool writeBase64(const void* bytes, std::size_t length);

    std::size_t cellCount() const noexcept { return m_offsets.size(); }
    const std::vector<std::uint32_t>& offsets() const noexcept { return m_offsets; }
    const std::vector<std::uint8_t>& data() const noexcept { return m_data; }

private:
    std::vector<std::uint8_t> m_data;
    std::vector<std::uint32_t> m_offsets;
};
}  // namespace resmod
