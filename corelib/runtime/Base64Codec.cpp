#include "corelib/runtime/Base64Codec.h"

#include <cstdint>
#include <cstring>

namespace corelib
{

namespace
{

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isBase64Blank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes of the text once its trailing "=" are set aside: 3 per complete group, 1 or 2 for a short last one.
std::size_t exactDecodedSize(const char* input, std::size_t length) noexcept
{
    while (length > 0 && input[length - 1] == '=')
        --length;
    const std::size_t rest = length % 4;
    return length / 4 * 3 + (rest == 2 ? 1 : rest == 3 ? 2 : 0);
}

}  // namespace

int base64DigitValue(char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool isBase64Char(char c) noexcept
{
    return base64DigitValue(c) >= 0;
}

bool base64Encode(const void* input, std::size_t length, char* output, std::size_t capacity, std::size_t* sizeOut)
{
    if (input == nullptr || sizeOut == nullptr || length > (SIZE_MAX - 2) / 4 * 3 - 3)
        return false;
    const std::size_t encoded = (length + 2) / 3 * 4;
    if (output == nullptr || capacity < encoded + 2)
    {
        *sizeOut = encoded + 2;
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(input);
    char* out = output;
    std::size_t i = 0;
    for (; i + 2 < length; i += 3)
    {
        const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        *out++ = kBase64Alphabet[v >> 18];
        *out++ = kBase64Alphabet[(v >> 12) & 63];
        *out++ = kBase64Alphabet[(v >> 6) & 63];
        *out++ = kBase64Alphabet[v & 63];
    }
    if (const std::size_t rest = length - i; rest > 0)
    {
        std::uint32_t v = std::uint32_t(bytes[i]) << 16;
        if (rest == 2)
            v |= std::uint32_t(bytes[i + 1]) << 8;
        *out++ = kBase64Alphabet[v >> 18];
        *out++ = kBase64Alphabet[(v >> 12) & 63];
        *out++ = rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
    *sizeOut = encoded + 1;
    return true;
}

bool base64Decode(const char* input, std::size_t length, void* output, std::size_t capacity, std::size_t* sizeOut)
{
    if (input == nullptr || (output == nullptr && capacity != 0) || sizeOut == nullptr)
        return false;
    if (length == static_cast<std::size_t>(-1))
        length = std::strlen(input);
    if (length > SIZE_MAX / 3 - 3)
        return false;
    const std::size_t largest = (length + 3) / 4 * 3;
    if (capacity < largest)
    {
        const std::size_t exact = exactDecodedSize(input, length);
        if (capacity < exact)
        {
            *sizeOut = exact;
            return false;
        }
    }
    auto* out = static_cast<std::uint8_t*>(output);
    std::size_t written = 0;
    bool valid = true;
    std::uint32_t group = 0;
    int held = 0;
    // Writes the bytes of a group of `digits` digits; every write stays within the capacity, whatever the
    // estimate above made of the text.
    const auto flush = [&](int digits) {
        const int bytes = digits - 1;
        if (bytes <= 0)
            return digits == 0;
        if (capacity - written < static_cast<std::size_t>(bytes))
            return false;
        const std::uint32_t v = group << (6 * (4 - digits));
        out[written++] = static_cast<std::uint8_t>(v >> 16);
        if (bytes > 1)
            out[written++] = static_cast<std::uint8_t>(v >> 8);
        if (bytes > 2)
            out[written++] = static_cast<std::uint8_t>(v);
        return true;
    };
    for (std::size_t i = 0; i < length; ++i)
    {
        const char c = input[i];
        if (c == '=')
            break;
        const int digit = base64DigitValue(c);
        if (digit < 0)
        {
            if (!isBase64Blank(c))
                valid = false;
            continue;
        }
        group = group << 6 | static_cast<std::uint32_t>(digit);
        if (++held == 4)
        {
            if (!flush(4))
            {
                *sizeOut = written;
                return false;
            }
            group = 0;
            held = 0;
        }
    }
    // A last group of one digit holds no whole byte: the text was cut.
    if (held == 1 || (held > 0 && !flush(held)))
        valid = false;
    *sizeOut = written;
    return valid;
}

}  // namespace corelib
