/*
 * Converts addresses packed into integers to text or to bytes in network order, and maps an
 * operating system's family numbers to the bundle's own. The conversions shift values instead of
 * copying memory, so the host's byte order does not affect them. Nothing is remembered between
 * calls: the caller keeps the announced operating system and passes it in.
 */
#include "events/schema/NativeAddresses.h"

#include "events/schema/BundleEndpoint.h"

namespace bundle
{

std::string NativeAddresses::macText(std::uint64_t value, bool eui64)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const int octets = eui64 ? 8 : 6;
    std::string text;
    text.reserve(static_cast<std::size_t>(octets) * 3);
    for (int i = 0; i < octets; ++i)
    {
        // Lowest byte first: 0x060504030201 gives 01-02-03-04-05-06. Without eui64 the two highest
        // bytes are ignored.
        const auto octet = static_cast<std::uint8_t>(value >> (8 * i));
        if (i > 0)
            text.push_back('-');
        text.push_back(kDigits[octet >> 4]);
        text.push_back(kDigits[octet & 0x0F]);
    }
    return text;
}

std::array<std::uint8_t, 4> NativeAddresses::inAddr(std::uint32_t addr)
{
    // 0x0100007F becomes 127, 0, 0, 1.
    return {static_cast<std::uint8_t>(addr), static_cast<std::uint8_t>(addr >> 8),
            static_cast<std::uint8_t>(addr >> 16), static_cast<std::uint8_t>(addr >> 24)};
}

std::array<std::uint8_t, 16> NativeAddresses::in6Addr(std::uint64_t high, std::uint64_t low)
{
    std::array<std::uint8_t, 16> out{};
    for (int i = 0; i < 8; ++i)
    {
        // The shift runs from 56 down to 0, so a high half of 0x2001000000000000 starts the
        // address with 0x20, 0x01.
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
        out[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
    }
    return out;
}

std::optional<std::uint8_t> NativeAddresses::bundleFamily(std::optional<std::uint32_t> osFamily,
                                                          std::uint32_t nativeFamily)
{
    if (!osFamily)
        return std::nullopt;
    // IPv4 is 2 everywhere; IPv6 differs by operating system.
    std::uint32_t v6 = 0;
    switch (*osFamily)
    {
    case kWindows:
        v6 = 23;
        break;
    case kOsx:
        v6 = 30;
        break;
    case kLinux:
        v6 = 10;
        break;
    default:
        return std::nullopt;
    }
    // Tested after the switch, so even family 2 is refused while the system is unknown.
    if (nativeFamily == 2)
        return BundleEndpoint::kFamilyV4;
    if (nativeFamily == v6)
        return BundleEndpoint::kFamilyV6;
    return std::nullopt;
}

}  // namespace bundle
