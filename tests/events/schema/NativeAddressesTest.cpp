/*
 * Checks the conversion of addresses packed into integers, where byte order is what can go wrong,
 * and of native address family numbers.
 */
#include <algorithm>
#include <array>
#include <optional>

#include <gtest/gtest.h>

#include "events/schema/NativeAddresses.h"

namespace
{

using bundle::NativeAddresses;

TEST(NativeAddressesTest, MacAddressTextTakesOctetsFromTheLowestByteUp)
{
    // The lowest byte, 00, is written first and 55 last. With the flag set the two highest bytes
    // follow, giving eight octets.
    EXPECT_EQ(NativeAddresses::macText(0x554433221100, false), "00-11-22-33-44-55");
    EXPECT_EQ(NativeAddresses::macText(0x554433221100, true), "00-11-22-33-44-55-00-00");
    // The two highest bytes are not part of an EUI-48 address.
    EXPECT_EQ(NativeAddresses::macText(0xFFEE'A1B2C3D4E5F6, false), "F6-E5-D4-C3-B2-A1");
    EXPECT_EQ(NativeAddresses::macText(0xFFEE'A1B2C3D4E5F6, true), "F6-E5-D4-C3-B2-A1-EE-FF");
}

TEST(NativeAddressesTest, PackedIpAddresses)
{
    // 192.168.1.10 with 192 in the lowest-order byte.
    EXPECT_EQ(NativeAddresses::inAddr(0x0A01A8C0), (std::array<std::uint8_t, 4>{192, 168, 1, 10}));
    // ::1 is high 0, low 1; fe80::/16 sits in the top 16 bits of high.
    auto loopback = NativeAddresses::in6Addr(0, 1);
    EXPECT_EQ(loopback[15], 1);
    EXPECT_EQ(std::count(loopback.begin(), loopback.end(), 0), 15);
    // Unlike the IPv4 form, each half is written from its highest byte down: FE 80 open the
    // address and EF closes it.
    auto linkLocal = NativeAddresses::in6Addr(0xFE80'0000'0000'0000, 0x0123'4567'89AB'CDEF);
    EXPECT_EQ(linkLocal, (std::array<std::uint8_t, 16>{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB,
                                                       0xCD, 0xEF}));
}

TEST(NativeAddressesTest, NativeFamiliesByOperatingSystem)
{
    // The same native number can mean different families: 23 gives family 2 under os 0 but nothing
    // under 1 or 2, which use 30 and 10. An unlisted or absent os gives no family, even for 2.
    struct Case
    {
        std::optional<std::uint32_t> os;
        std::uint32_t native;
        std::optional<std::uint8_t> family;
    };
    const Case cases[] = {
        {0, 2, 1},
        {0, 23, 2},
        {0, 10, std::nullopt},
        {0, 0, std::nullopt},
        {1, 2, 1},
        {1, 30, 2},
        {1, 23, std::nullopt},
        {2, 2, 1},
        {2, 10, 2},
        {2, 23, std::nullopt},
        {3, 2, std::nullopt},
        {7, 2, std::nullopt},
        {std::nullopt, 2, std::nullopt},
    };
    // An absent os is printed as -1 in the failure text.
    for (const Case& c : cases)
        EXPECT_EQ(NativeAddresses::bundleFamily(c.os, c.native), c.family)
            << (c.os ? static_cast<int>(*c.os) : -1) << "/" << c.native;
}

}  // namespace
