/*
 * Recovers script text in three passes: white space and trailing padding are removed, the base64
 * digits are packed into bytes, and byte pairs are joined into 16-bit units and XORed with the
 * repeating key. The constructor fixes the key's length and character range, which decode() relies
 * on without checking again.
 */
#include "events/schema/AmsiContentDecoder.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace bundle
{

namespace
{

int base64Digit(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    if (c == u'=')
        return 0;
    return -1;
}

bool isAsciiSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

}  // namespace

AmsiContentDecoder::AmsiContentDecoder(std::string key) : m_key(std::move(key))
{
    // A key of fixed, nonzero length also keeps the modulo in decode() from dividing by zero.
    if (m_key.size() != kKeyLength)
        throw std::invalid_argument("The AMSI content key must have 51 characters");
    for (char c : m_key)
        if (c < 0x20 || c > 0x7E)
            throw std::invalid_argument("The AMSI content key must consist of printable ASCII characters");
}

std::optional<std::u16string> AmsiContentDecoder::decode(std::u16string_view encoded) const
{
    std::u16string digits;
    digits.reserve(encoded.size());
    for (char16_t c : encoded)
        if (!isAsciiSpace(c))
            digits.push_back(c);
    while (!digits.empty() && digits.back() == u'=')
        digits.pop_back();

    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() * 3 / 4 + 1);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (char16_t c : digits)
    {
        const int digit = base64Digit(c);
        if (digit < 0)
            return std::nullopt;
        // Digits collect until a whole byte is ready, and the unused low bits are kept. "AEE="
        // gives digits 0, 4, 4: after the second, byte 0x00 leaves 4 bits; after the third, byte
        // 0x41 leaves 2, which are dropped at the end.
        bits = (bits << 6) | static_cast<std::uint32_t>(digit);
        bitCount += 6;
        if (bitCount >= 8)
        {
            bitCount -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> bitCount));
            bits &= (1u << bitCount) - 1;
        }
    }

    std::u16string content;
    content.reserve((bytes.size() + 1) / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2)
    {
        const std::uint16_t high = bytes[i];
        // An odd last byte becomes the high half of a unit whose low half is 0.
        const std::uint16_t low = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const std::size_t unit = i / 2;
        const auto keyChar = static_cast<std::uint16_t>(static_cast<unsigned char>(m_key[unit % m_key.size()]));
        // Bytes 0x00 0x41 with key character 0x20 give 0x0041 ^ 0x0020 = 0x0061, "a".
        content.push_back(static_cast<char16_t>(((high << 8) | low) ^ keyChar));
    }
    return content;
}

}  // namespace bundle
