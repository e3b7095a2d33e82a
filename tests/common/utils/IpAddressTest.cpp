#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

#include "common/utils/IpAddress.h"

using utils::IpAddress;
using utils::IpAddressVariant;
using utils::IpV4Bytes;
using utils::IpV6Bytes;

namespace
{

IpV6Bytes v6(const char* text)
{
    IpV6Bytes bytes{};
    EXPECT_EQ(inet_pton(AF_INET6, text, bytes.data()), 1) << text;
    return bytes;
}

}  // namespace

TEST(IpAddress, FormatsWithAndWithoutPort)
{
    struct Case
    {
        IpAddressVariant address;
        std::uint16_t port;
        const char* bare;
        const char* withPort;
    };
    const Case cases[] = {
        {IpV4Bytes{10, 0, 0, 1}, 8093, "10.0.0.1", "10.0.0.1:8093"},
        {IpV4Bytes{0, 0, 0, 0}, 0, "0.0.0.0", "0.0.0.0:0"},
        {v6("::1"), 8093, "::1", "[::1]:8093"},
        {v6("fe80::1:2"), 65535, "fe80::1:2", "[fe80::1:2]:65535"},
        {v6("::ffff:10.1.2.3"), 1, "::ffff:10.1.2.3", "[::ffff:10.1.2.3]:1"},
    };
    for (const Case& c : cases)
    {
        const IpAddress address{c.address, c.port};
        EXPECT_EQ(address.toString(false), c.bare);
        EXPECT_EQ(address.toString(true), c.withPort);
        const std::string w = c.withPort;
        EXPECT_EQ(address.toWString(true), std::u16string(w.begin(), w.end()));
    }

    const IpAddress none;
    std::string out = "unchanged";
    EXPECT_FALSE(none.formatWithPort(80, out, true));
    EXPECT_FALSE(none.formatAddress(out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_FALSE(none.toString(true).has_value());
    EXPECT_FALSE(none.toWString(false).has_value());
}

TEST(IpAddress, ResolvesEndpointsWithOptionalPorts)
{
    struct Case
    {
        const char* text;
        std::size_t family;
        std::uint16_t port;
        const char* address;
    };
    const Case cases[] = {
        {"10.0.0.1:8093", 1, 8093, "10.0.0.1"},
        {"127.0.0.1", 1, 7, "127.0.0.1"},  // no port: the port stays as it was
        {"[::1]:443", 2, 443, "::1"},
        {"::1", 2, 7, "::1"},
        {"[::1]", 2, 7, "::1"},                  // brackets without a port
        {"localhost:65535", 0, 65535, nullptr},  // a name: any family will do
        {"10.0.0.1: 80", 1, 80, "10.0.0.1"},     // std::stoi skips leading white space
        {"10.0.0.1:80abc", 1, 80, "10.0.0.1"},   // and ignores what follows the digits
    };
    for (const Case& c : cases)
    {
        IpAddressVariant out;
        std::uint16_t port = 7;
        ASSERT_TRUE(utils::resolveEndpoint(c.text, out, &port)) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
        if (c.family != 0)
        {
            EXPECT_EQ(out.index(), c.family) << c.text;
            EXPECT_EQ((IpAddress{out, 0}.toString(false)), c.address) << c.text;
        }
        else
        {
            EXPECT_NE(out.index(), 0u) << c.text;
        }
    }
}

TEST(IpAddress, RefusesBadPortsAndUnknownHostsWithoutChangingTheResult)
{
    const char* cases[] = {
        "10.0.0.1:65536",       "10.0.0.1:99999999999",    "10.0.0.1:-1", "10.0.0.1:", "10.0.0.1:http",
        "no-such-host.invalid", "no-such-host.invalid:80",
    };
    for (const char* text : cases)
    {
        IpAddressVariant out = IpV4Bytes{1, 2, 3, 4};
        std::uint16_t port = 7;
        EXPECT_FALSE(utils::resolveEndpoint(text, out, &port)) << text;
        EXPECT_EQ(out, IpAddressVariant(IpV4Bytes{1, 2, 3, 4})) << text;
        if (std::string(text).find("invalid") == std::string::npos)
        {
            EXPECT_EQ(port, 7) << text;
        }
    }
    // Without a port pointer the port text is not looked at.
    IpAddressVariant out;
    EXPECT_TRUE(utils::resolveEndpoint("10.0.0.1:99999", out, nullptr));
}

TEST(IpAddress, FamilyConversionsAcceptOnlyTheirFamily)
{
    IpV4Bytes v4{};
    IpV6Bytes six{};
    EXPECT_TRUE(utils::toIpV4Address(u"192.168.1.20", v4));
    EXPECT_EQ(v4, (IpV4Bytes{192, 168, 1, 20}));
    EXPECT_FALSE(utils::toIpV4Address(u"::1", v4));
    EXPECT_TRUE(utils::toIpV6Address(u"2001:db8::5", six));
    EXPECT_EQ(six, v6("2001:db8::5"));
    EXPECT_FALSE(utils::toIpV6Address(u"192.168.1.20", six));
    EXPECT_FALSE(utils::toIpV4Address(u"not an address.invalid", v4));
}
