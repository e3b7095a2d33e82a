/*
 * Escapes text for JSON strings by copying unescaped stretches whole and replacing single bytes
 * between them. A table built at compile time picks the form of each escape, and
 * jsonPlainRunLength finds the next byte that needs one.
 */
#include "common/json/JsonEscape.h"

#include <array>
#include <cstdint>

namespace utils
{

namespace
{

// 0: copy; 'u': \u00xx; any other: the letter after the backslash.
constexpr std::array<char, 256> makeEscapeTable()
{
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = 'u';
    // These assignments must follow the loop, which would otherwise overwrite the five short
    // control escapes with 'u'.
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}

constexpr std::array<char, 256> EscapeTable = makeEscapeTable();
constexpr char HexDigits[] = "0123456789abcdef";

}  // namespace

void appendJsonEscaped(std::string& out, std::string_view text)
{
    const char* data = text.data();
    std::size_t size = text.size();
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        i += jsonPlainRunLength(data + i, size - i);
        if (i >= size)
            break;
        char escape = EscapeTable[static_cast<std::uint8_t>(data[i])];
        out.append(data + runStart, i - runStart);
        // The next run starts after the escaped byte: for a"b the quote at index 1 flushes a, and
        // b is flushed after the loop.
        runStart = i + 1;
        if (escape == 'u')
        {
            auto byte = static_cast<std::uint8_t>(data[i]);
            char buffer[6] = {'\\', 'u', '0', '0', HexDigits[byte >> 4], HexDigits[byte & 0x0F]};
            out.append(buffer, sizeof buffer);
        }
        else
        {
            char buffer[2] = {'\\', escape};
            out.append(buffer, sizeof buffer);
        }
    }
    out.append(data + runStart, size - runStart);
}

std::string jsonEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    appendJsonEscaped(out, text);
    return out;
}

}  // namespace utils
