#include "corelib/pki/x509/Base64Text.h"

#include "corelib/runtime/Base64Codec.h"

namespace corelib
{

bool base64Decode(const char* text, std::uint64_t length, ByteArray& output) noexcept
{
    if (text == nullptr)
        return false;
    ByteArray decoded;
    if (!decoded.SetSize(static_cast<std::int64_t>(length / 4 * 3 + 3)))
        return false;
    std::int64_t written = 0;
    std::uint32_t accumulator = 0;
    int bits = 0;
    int padding = 0;
    for (std::uint64_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=')
        {
            ++padding;
            continue;
        }
        const int digit = base64DigitValue(c);
        // A digit after padding, or a third padding character, is not base64.
        if (digit < 0 || padding > 0)
            return false;
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(digit);
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            *decoded.ElementAt(written++) = static_cast<unsigned char>(accumulator >> bits);
        }
    }
    if (padding > 2 || bits >= 6)
        return false;
    return output.SetView(decoded, 0, written);
}

}  // namespace corelib
