/*
 * Builds an export row by appending every cell's bytes to one buffer and noting where each begins.
 * The typed writers turn their value into text and finish in writeBytes, so offsets and data grow
 * together.
 */
#include "resmod/renderers/ExportRow.h"

#include <string>

#include "resmod/texts/TextEncoding.h"

namespace resmod
{
bool ExportRow::writeBytes(const void* bytes, std::size_t length)
{
    // Taken before the bytes are appended and shifted by 8: the first cell gets 8, and after a
    // 3-byte cell the next gets 11. An empty cell still gets an offset.
    m_offsets.push_back(static_cast<std::uint32_t>(m_data.size() + 8));
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    if (length != 0)
        m_data.insert(m_data.end(), begin, begin + length);
    return true;
}

bool ExportRow::writeInt64(std::int64_t value)
{
    const std::string text = std::to_string(value);
    return writeBytes(text.data(), text.size());
}

bool ExportRow::writeUInt64(std::uint64_t value)
{
    const std::string text = std::to_string(value);
    return writeBytes(text.data(), text.size());
}

bool ExportRow::writeWideString(const char16_t* text)
{
    const std::string utf8 = text != nullptr ? wideToUtf8(text) : std::string();
    return writeBytes(utf8.data(), utf8.size());
}

bool ExportRow::writeBase64(const void* bytes, std::size_t length)
{
    if (length == 0)
        return false;
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    std::string text;
    for (std::size_t i = 0; i < length; i += 3)
    {
        const std::uint32_t a = in[i];
        // Missing bytes count as zero and their characters become '='. The single byte 0x4D gives
        // the group 0x4D0000 and the text TQ==.
        const std::uint32_t b = i + 1 < length ? in[i + 1] : 0;
        const std::uint32_t c = i + 2 < length ? in[i + 2] : 0;
        const std::uint32_t group = a << 16 | b << 8 | c;
        text.push_back(kAlphabet[(group >> 18) & 63]);
        text.push_back(kAlphabet[(group >> 12) & 63]);
        text.push_back(i + 1 < length ? kAlphabet[(group >> 6) & 63] : '=');
        text.push_back(i + 2 < length ? kAlphabet[group & 63] : '=');
    }
    return writeBytes(text.data(), text.size());
}
}  // namespace resmod
