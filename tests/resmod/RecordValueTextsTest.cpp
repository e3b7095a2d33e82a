#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resmod/renderers/RecordValueTexts.h"

namespace
{
using resmod::SocketAddressTextMode;

// A full-form record of an IPv6 address given as eight groups.
resmod::SocketAddressRecord ipv6(const std::array<std::uint16_t, 8>& groups, std::uint16_t port, std::uint32_t scope)
{
    std::vector<std::uint8_t> bytes(34);
    bytes[0] = 1;
    bytes[4] = 26;
    bytes[6] = 23;
    bytes[8] = static_cast<std::uint8_t>(port >> 8);
    bytes[9] = static_cast<std::uint8_t>(port);
    for (std::size_t i = 0; i < 8; ++i)
    {
        bytes[14 + 2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
        bytes[15 + 2 * i] = static_cast<std::uint8_t>(groups[i]);
    }
    for (std::size_t i = 0; i < 4; ++i)
        bytes[30 + i] = static_cast<std::uint8_t>(scope >> (24 - 8 * i));
    resmod::SocketAddressRecord record;
    EXPECT_TRUE(resmod::readSocketAddressRecord(record, bytes.data(), bytes.size()));
    return record;
}

TEST(SocketAddressText, Ipv6GroupsRunsAndEmbeddedIpv4)
{
    struct Case
    {
        std::array<std::uint16_t, 8> groups;
        std::u16string text;
    };
    const Case cases[] = {
        {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, u"2001:db8::1:0:0:1"},
        {{0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}, u"2001:db8::1:1:1:1:1"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, u"::"},
        {{0, 0, 0, 0, 0, 0, 0, 1}, u"::1"},
        {{0, 0, 0, 0, 0, 0xffff, 0xc000, 0x280}, u"::ffff:192.0.2.128"},
        {{0xfe80, 0, 0, 0, 0, 0x5efe, 0xc000, 0x280}, u"fe80::5efe:192.0.2.128"},
        {{0xfe80, 0, 0, 0, 0x200, 0x5efe, 0xc000, 0x280}, u"fe80::200:5efe:192.0.2.128"},
        {{0xfe80, 0, 0, 0, 0, 0, 0, 1}, u"fe80::1"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(resmod::ipv6Text(test.groups), test.text);

    const std::array<std::uint16_t, 8> linkLocal{0xfe80, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(resmod::socketAddressText(ipv6(linkLocal, 8080, 3), SocketAddressTextMode::AddressAndPort),
              u"[fe80::1%3]:8080");
    EXPECT_EQ(resmod::socketAddressText(ipv6(linkLocal, 0, 3), SocketAddressTextMode::AddressAndPort), u"fe80::1%3");
    EXPECT_EQ(resmod::socketAddressText(ipv6(linkLocal, 8080, 3), SocketAddressTextMode::AddressOnly), u"fe80::1");
}

TEST(SocketAddressText, Ipv4PortsAndBuffers)
{
    const std::uint8_t block[] = {14, 0, 2, 0, 0x01, 0xBB, 192, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    resmod::SocketAddressRecord record;
    ASSERT_TRUE(resmod::socketAddressFromBlock(record, block));
    EXPECT_EQ(resmod::socketAddressText(record, SocketAddressTextMode::AddressAndPort), u"192.0.2.1:443");
    EXPECT_EQ(resmod::socketAddressText(record, SocketAddressTextMode::PortOnly), u"443");
    std::array<char16_t, 13> exact{};
    EXPECT_EQ(resmod::formatSocketAddress(record, exact.data(), exact.size(), SocketAddressTextMode::AddressAndPort),
              0u)
        << "a capacity equal to the length leaves no room for the NUL";
    EXPECT_EQ(exact[0], u'\0');
    std::array<char16_t, 14> room{};
    EXPECT_EQ(resmod::formatSocketAddress(record, room.data(), room.size(), SocketAddressTextMode::AddressAndPort),
              13u);

    const std::uint8_t noPort[] = {14, 0, 2, 0, 0, 0, 192, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(resmod::socketAddressFromBlock(record, noPort));
    EXPECT_EQ(resmod::socketAddressText(record, SocketAddressTextMode::AddressAndPort), u"192.0.2.1");
    EXPECT_EQ(resmod::socketAddressText(record, SocketAddressTextMode::PortOnly), u"");

    const std::uint8_t shortBlock[] = {13, 0, 2, 0, 0, 0};
    EXPECT_FALSE(resmod::socketAddressFromBlock(record, shortBlock));
    std::vector<std::uint8_t> truncated(21);
    truncated[0] = 1;
    truncated[4] = 14;
    truncated[6] = 2;
    EXPECT_FALSE(resmod::readSocketAddressRecord(record, truncated.data(), truncated.size()));
}

TEST(RecordValueTexts, DigestsAndErrorCodes)
{
    std::vector<std::uint8_t> digest(36, 0xAB);
    std::memset(digest.data(), 0, 4);
    std::string twentyBytes;
    for (int i = 0; i < 20; ++i)
        twentyBytes += "AB";
    EXPECT_EQ(resmod::hexOfDigest(digest.data()), twentyBytes);
    digest[0] = 1;
    EXPECT_EQ(resmod::hexOfDigest(digest.data()).size(), 64u);
    digest[0] = 2;
    EXPECT_EQ(resmod::hexOfDigest(digest.data()), "");

    struct Case
    {
        std::int32_t code;
        std::uint32_t textId;
    };
    const Case cases[] = {{0, 0x0E000073},      {0x1003, 0x0E00004C}, {0x1015, 0x0E000026}, {0x600F, 0x0E000026},
                          {0x6021, 0x0E00001C}, {0x7002, 0x0E00005B}, {-1, 0x0E00004C}};
    for (const Case& test : cases)
        EXPECT_EQ(resmod::errorCodeTextId(test.code), test.textId) << test.code;
}
}  // namespace
