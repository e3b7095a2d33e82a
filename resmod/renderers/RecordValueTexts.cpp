#include "resmod/renderers/RecordValueTexts.h"

#include <cstring>
#include <utility>

#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::uint16_t kIpv4 = 2;
constexpr std::uint16_t kIpv6 = 23;

std::uint16_t littleU16(const std::uint8_t* at) noexcept
{
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

std::uint16_t bigU16(const std::uint8_t* at) noexcept
{
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

std::u16string decimal(std::uint32_t value)
{
    return formatWide(u"%u", std::array{FormatArgument::of(value)}).value_or(std::u16string());
}

std::u16string hexGroup(std::uint16_t value)
{
    return formatWide(u"%x", std::array{FormatArgument::of(std::uint32_t{value})}).value_or(std::u16string());
}

std::size_t copyIfFits(const std::u16string& text, char16_t* out, std::size_t capacity) noexcept
{
    if (out == nullptr || capacity == 0)
        return 0;
    out[0] = u'\0';
    if (text.size() >= capacity)
        return 0;
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return text.size();
}

// Code ranges mapped to consecutive text ids, and single codes.
struct CodeRange
{
    std::int32_t first;
    std::int32_t last;
    std::uint32_t firstTextId;
};

constexpr CodeRange kErrorCodes[] = {
    {0x0000, 0x0000, 0x0E000073}, {0x1001, 0x1001, 0x0E00001F}, {0x1002, 0x1002, 0x0E000020},
    {0x1004, 0x1004, 0x0E000021}, {0x1011, 0x1019, 0x0E000022}, {0x101A, 0x101A, 0x0E00006D},
    {0x101B, 0x101B, 0x0E000068}, {0x101C, 0x101C, 0x0E000069}, {0x101D, 0x101D, 0x0E00006A},
    {0x101E, 0x101E, 0x0E00006F}, {0x101F, 0x101F, 0x0E000067}, {0x1020, 0x1020, 0x0E00006E},
    {0x1101, 0x1104, 0x0E00002B}, {0x1105, 0x1105, 0x0E00004F}, {0x1107, 0x1107, 0x0E00006C},
    {0x1201, 0x1204, 0x0E00002F}, {0x1205, 0x1205, 0x0E00004D}, {0x1206, 0x1206, 0x0E000051},
    {0x1207, 0x1207, 0x0E00005F}, {0x1208, 0x1208, 0x0E000060}, {0x1209, 0x1209, 0x0E000074},
    {0x2001, 0x2001, 0x0E000061}, {0x2002, 0x2002, 0x0E000034}, {0x2003, 0x2003, 0x0E000035},
    {0x2004, 0x2004, 0x0E000033}, {0x2005, 0x2005, 0x0E000065}, {0x2010, 0x2010, 0x0E000036},
    {0x2011, 0x2011, 0x0E000037}, {0x2012, 0x2012, 0x0E000038}, {0x2101, 0x2108, 0x0E000039},
    {0x210A, 0x210A, 0x0E0000A0}, {0x210D, 0x210D, 0x0E000077}, {0x2111, 0x2111, 0x0E0000A1},
    {0x2201, 0x2201, 0x0E000050}, {0x3001, 0x3001, 0x0E000041}, {0x3002, 0x3002, 0x0E000042},
    {0x3101, 0x3101, 0x0E000043}, {0x3102, 0x3102, 0x0E000044}, {0x3103, 0x3103, 0x0E000045},
    {0x3201, 0x3201, 0x0E000046}, {0x3202, 0x3202, 0x0E000047}, {0x3302, 0x3302, 0x0E000066},
    {0x3405, 0x3405, 0x0E000054}, {0x3406, 0x3406, 0x0E000070}, {0x4001, 0x4001, 0x0E000048},
    {0x5001, 0x5001, 0x0E000049}, {0x5002, 0x5002, 0x0E000071}, {0x5003, 0x5003, 0x0E000072},
    {0x5008, 0x5008, 0x0E000064}, {0x5009, 0x5009, 0x0E00005E}, {0x500B, 0x500B, 0x0E000075},
    {0x500C, 0x500C, 0x0E000076}, {0x6001, 0x600C, 0x0E000001}, {0x600D, 0x600D, 0x0E000016},
    {0x600F, 0x600F, 0x0E000026}, {0x6010, 0x6010, 0x0E000043}, {0x6011, 0x6011, 0x0E00000E},
    {0x6012, 0x6012, 0x0E00000F}, {0x6014, 0x6014, 0x0E000012}, {0x6015, 0x6015, 0x0E000010},
    {0x6016, 0x6016, 0x0E000011}, {0x6018, 0x6018, 0x0E000013}, {0x6019, 0x6019, 0x0E000014},
    {0x601A, 0x601A, 0x0E00001D}, {0x601B, 0x601B, 0x0E00000D}, {0x601C, 0x6021, 0x0E000017},
    {0x6022, 0x6022, 0x0E00005C}, {0x6023, 0x6023, 0x0E00005D}, {0x7000, 0x7000, 0x0E000053},
    {0x7001, 0x7001, 0x0E000052}, {0x7002, 0x7002, 0x0E00005B},
};
constexpr std::uint32_t kUnknownErrorText = 0x0E00004C;
}  // namespace

bool SocketAddressRecord::present() const noexcept
{
    return bytes[0] | bytes[1] | bytes[2] | bytes[3];
}

std::uint16_t SocketAddressRecord::family() const noexcept
{
    return littleU16(bytes.data() + 6);
}

std::uint16_t SocketAddressRecord::port() const noexcept
{
    return bigU16(bytes.data() + 8);
}

std::uint32_t SocketAddressRecord::scopeId() const noexcept
{
    return std::uint32_t{bytes[30]} << 24 | std::uint32_t{bytes[31]} << 16 | std::uint32_t{bytes[32]} << 8 | bytes[33];
}

bool readSocketAddressRecord(SocketAddressRecord& out, const std::uint8_t* bytes, std::size_t available)
{
    out = SocketAddressRecord{};
    if (bytes == nullptr || available < 8)
        return false;
    std::uint32_t present = 0;
    std::memcpy(&present, bytes, sizeof(present));
    const std::uint16_t length = littleU16(bytes + 4);
    const std::uint16_t family = littleU16(bytes + 6);
    if (present != 1)
        return false;
    if (family == kIpv4 && length == 14 && available >= 22)
        std::memcpy(out.bytes.data(), bytes, 14);
    else if (family == kIpv6 && available >= 30 && length == 26 && available >= 34)
        std::memcpy(out.bytes.data(), bytes, 34);
    else if (family == kIpv6 && available >= 30 && length == 22)
        std::memcpy(out.bytes.data(), bytes, available >= 34 ? 34 : 30);
    return out.present();
}

bool socketAddressFromBlock(SocketAddressRecord& out, const std::uint8_t* block)
{
    out = SocketAddressRecord{};
    const std::uint16_t length = littleU16(block);
    const std::uint16_t family = littleU16(block + 2);
    std::size_t data = 0;
    if (family == kIpv4 && length >= 14)
        data = 14;
    else if (family == kIpv6 && length >= 26)
        data = 26;
    else
        return false;
    std::memcpy(out.bytes.data() + 8, block + 4, data);
    out.bytes[0] = 1;
    std::memcpy(out.bytes.data() + 4, &length, sizeof(length));
    std::memcpy(out.bytes.data() + 6, &family, sizeof(family));
    return true;
}

std::u16string ipv4Text(const std::uint8_t* address)
{
    return decimal(address[0]) + u"." + decimal(address[1]) + u"." + decimal(address[2]) + u"." + decimal(address[3]);
}

std::u16string ipv6Text(const std::array<std::uint16_t, 8>& groups)
{
    const bool zeroPrefix = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0;
    const bool linkLocalPrefix = groups[0] == 0xFE80 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0;
    const bool embedded = (zeroPrefix && groups[4] == 0 && groups[5] == 0xFFFF) ||
                          (linkLocalPrefix && (groups[4] == 0 || groups[4] == 0x0200) && groups[5] == 0x5EFE);
    const std::size_t hexGroups = embedded ? 6 : 8;
    // The longest run of zero groups, the leftmost of equal ones.
    std::size_t bestStart = hexGroups;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < hexGroups;)
    {
        if (groups[i] != 0)
        {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < hexGroups && groups[end] == 0)
            ++end;
        if (end - i > bestLength)
        {
            bestStart = i;
            bestLength = end - i;
        }
        i = end;
    }
    std::u16string text;
    for (std::size_t i = 0; i < hexGroups;)
    {
        if (i == bestStart)
        {
            text += u"::";
            i += bestLength;
            continue;
        }
        if (!text.empty() && text.back() != u':')
            text.push_back(u':');
        text += hexGroup(groups[i]);
        ++i;
    }
    if (embedded)
    {
        if (text.empty() || text.back() != u':')
            text.push_back(u':');
        const std::uint8_t tail[4] = {static_cast<std::uint8_t>(groups[6] >> 8), static_cast<std::uint8_t>(groups[6]),
                                      static_cast<std::uint8_t>(groups[7] >> 8), static_cast<std::uint8_t>(groups[7])};
        text += ipv4Text(tail);
    }
    return text;
}

std::u16string socketAddressText(const SocketAddressRecord& record, SocketAddressTextMode mode)
{
    const std::uint16_t port = record.port();
    if (mode == SocketAddressTextMode::PortOnly)
        return port == 0 ? std::u16string() : decimal(port);
    if (mode != SocketAddressTextMode::AddressAndPort && mode != SocketAddressTextMode::AddressOnly)
        return {};
    if (record.family() == kIpv4)
    {
        std::u16string text = ipv4Text(record.bytes.data() + 10);
        if (mode == SocketAddressTextMode::AddressAndPort && port != 0)
            text += u":" + decimal(port);
        return text;
    }
    if (record.family() != kIpv6)
        return {};
    std::array<std::uint16_t, 8> groups{};
    for (std::size_t i = 0; i < 8; ++i)
        groups[i] = bigU16(record.bytes.data() + 14 + 2 * i);
    if (mode == SocketAddressTextMode::AddressOnly)
        return ipv6Text(groups);
    std::u16string text = port != 0 ? u"[" : u"";
    text += ipv6Text(groups);
    if (record.scopeId() != 0)
        text += u"%" + decimal(record.scopeId());
    if (port != 0)
        text += u"]:" + decimal(port);
    return text;
}

std::size_t formatSocketAddress(const SocketAddressRecord& record, char16_t* out, std::size_t capacity,
                                SocketAddressTextMode mode)
{
    return copyIfFits(socketAddressText(record, mode), out, capacity);
}

std::string hexOfDigest(const std::uint8_t* digestValue)
{
    std::uint32_t kind = 0;
    std::memcpy(&kind, digestValue, sizeof(kind));
    const std::size_t length = kind == 0 ? 20 : kind == 1 ? 32 : 0;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
    {
        text.push_back(kHex[digestValue[4 + i] >> 4]);
        text.push_back(kHex[digestValue[4 + i] & 15]);
    }
    return text;
}

std::uint32_t errorCodeTextId(std::int32_t code) noexcept
{
    for (const CodeRange& range : kErrorCodes)
    {
        if (code >= range.first && code <= range.last)
            return range.firstTextId + static_cast<std::uint32_t>(code - range.first);
    }
    return kUnknownErrorText;
}
}  // namespace resmod
