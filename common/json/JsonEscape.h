#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace utils
{

// JSON string escaping, without the enclosing quotes: '"' and '\\' get a backslash; backspace,
// tab, line feed, form feed and carriage return become \b \t \n \f \r; other bytes below 0x20
// become \u00xx (lower-case hex). Everything else, '/', DEL and bytes from 0x80 up included, is
// copied unchanged.
void appendJsonEscaped(std::string& out, std::string_view text);

// Length of the leading run of bytes that a JSON string holds as they are: none below 0x20, no
// '"' and no '\\'. The writer copies such runs whole and the reader scans strings with it, so it
// is inline: most strings are short and the call would cost more than the scan.
inline std::size_t jsonPlainRunLength(const char* data, std::size_t size) noexcept
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    // Sets a high bit when some byte of the word is below n (n at most 128).
    auto below = [](std::uint64_t word, std::uint64_t n) { return (word - ones * n) & ~word & highs; };
    std::size_t i = 0;
    // Eight bytes at a time while none of them needs attention.
    for (; i + 8 <= size; i += 8)
    {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        if ((below(word, 0x20) | below(word ^ (ones * '"'), 1) | below(word ^ (ones * '\\'), 1)) != 0)
            break;
    }
    for (; i < size; ++i)
    {
        auto byte = static_cast<unsigned char>(data[i]);
        if (byte < 0x20 || byte == '"' || byte == '\\')
            break;
    }
    return i;
}
std::string jsonEscaped(std::string_view text);

}  // namespace utils
