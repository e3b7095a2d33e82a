#include "corelib/pki/asn1/DerPrimitives.h"

namespace corelib
{

bool ParseDerLength(const std::uint8_t* data, std::uint64_t available, std::uint64_t* length,
                    std::uint64_t* lengthOctets, bool* indefinite) noexcept
{
    if (data == nullptr || length == nullptr || lengthOctets == nullptr || indefinite == nullptr || available == 0)
        return false;
    const std::uint8_t first = data[0];
    *indefinite = false;
    if (first <= 0x80)
    {
        *length = first;
        *lengthOctets = 1;
        *indefinite = first == 0x80;
        return true;
    }
    if (first >= 0x85)
        return false;
    const std::uint64_t following = first - 0x80u;
    if (available - 1 < following)
        return false;
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < following; ++i)
        value = (value << 8) | data[1 + i];
    if (value > kMaxDerLength)
        return false;
    *length = value;
    *lengthOctets = following + 1;
    return true;
}

bool SkipDerContent(const std::uint8_t** cursor, std::uint64_t remaining, bool indefinite) noexcept
{
    if (cursor == nullptr || *cursor == nullptr)
        return false;
    if (!indefinite)
    {
        *cursor += remaining;
        return true;
    }
    const std::uint8_t* q = *cursor;
    std::uint64_t r = remaining;
    std::uint64_t open = 1;
    while (true)
    {
        if (r < 1)
            return false;
        if (r >= 2 && q[0] == 0 && q[1] == 0)
        {
            q += 2;
            r -= 2;
            if (--open == 0)
            {
                *cursor = q;
                return true;
            }
            continue;
        }
        if (r == 1)
            return false;
        std::uint64_t length = 0;
        std::uint64_t lengthOctets = 0;
        bool nested = false;
        if (!ParseDerLength(q + 1, r - 1, &length, &lengthOctets, &nested))
            return false;
        if (nested)
        {
            ++open;
            q += 2;
            r -= 2;
            continue;
        }
        const std::uint64_t header = 1 + lengthOctets;
        if (r - header < length)
            return false;
        q += header + length;
        r -= header + length;
    }
}

DerHeader ParseDerHeader(const ByteArray& bytes, std::int64_t position) noexcept
{
    DerHeader header;
    const std::int64_t n = bytes.GetLength();
    if (position < 0 || n < 2 || position > n - 2)
        return header;
    const std::uint8_t* data = bytes.GetData();
    if (data == nullptr)
        return header;
    std::uint64_t length = 0;
    std::uint64_t lengthOctets = 0;
    bool indefinite = false;
    if (!ParseDerLength(data + position + 1, static_cast<std::uint64_t>(n - position - 1), &length, &lengthOctets,
                        &indefinite))
        return header;
    const std::uint64_t contents = static_cast<std::uint64_t>(position) + 1 + lengthOctets;
    const std::uint64_t left = static_cast<std::uint64_t>(n) - contents;
    if (indefinite)
    {
        const std::uint8_t* cursor = data + contents;
        if (!SkipDerContent(&cursor, left, true))
            return header;
        length = static_cast<std::uint64_t>(cursor - (data + contents));
    }
    header.tag = data[position];
    header.indefinite = indefinite;
    header.length = length;
    header.lengthOctets = lengthOctets;
    header.ok = length <= left;
    return header;
}

std::uint64_t DerLengthOctets(std::uint64_t length, bool indefinite) noexcept
{
    if (indefinite || length < 128)
        return 1;
    if (length < 256)
        return 2;
    if (length <= 0xFFFF)
        return 3;
    if (length <= 0xFFFFFF)
        return 4;
    return 5;
}

void WriteDerLength(std::uint8_t* destination, std::uint64_t length, bool indefinite) noexcept
{
    if (indefinite)
    {
        destination[0] = 0x80;
        return;
    }
    const std::uint64_t octets = DerLengthOctets(length, false);
    if (octets == 1)
    {
        destination[0] = static_cast<std::uint8_t>(length);
        return;
    }
    destination[0] = static_cast<std::uint8_t>(0x80 + octets - 1);
    for (std::uint64_t i = 1; i < octets; ++i)
        destination[i] = static_cast<std::uint8_t>(length >> (8 * (octets - 1 - i)));
}

bool CountDerElements(const ByteArray& block, std::int64_t* count) noexcept
{
    if (count == nullptr)
        return false;
    std::int64_t found = 0;
    std::int64_t position = 0;
    const std::int64_t n = block.GetLength();
    while (position + 1 < n)
    {
        const DerHeader header = ParseDerHeader(block, position);
        if (!header.ok)
            return false;
        position += static_cast<std::int64_t>(1 + header.lengthOctets + header.length);
        if (header.tag == 0)
            break;
        ++found;
    }
    *count = found;
    return true;
}

}  // namespace corelib
