/*
 * Checks how byte fields of a bundle become fixed-size hashes, addresses and UUIDs. The tests fill
 * messages or raw strings with bytes of a chosen length and compare what comes out. Hashes and
 * addresses that are too short are refused, and longer ones keep their first bytes. UUIDs are
 * stricter: any length other than 16 gives the nil UUID.
 */
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

#include "events/schema/BundleEndpoint.h"
#include "events/schema/FixedBytes.h"
#include "events/schema/ModuleIdentity.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace
{

using bundle::BundleEndpoint;
using bundle::EndpointSource;
using bundle::ModuleIdentity;

// Counts up from first, so bytes(4) is 01 02 03 04. Since neighbouring bytes differ, a result cut
// at the wrong end or shifted would not compare equal.
std::string bytes(std::size_t count, char first = 1)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<char>(first + i));
    return out;
}

TEST(FixedWidthFieldsTest, ModuleIdentityTakesPresentHashesAndRefusesShortOnes)
{
    // The sizes are byte counts. An empty optional leaves the hash unset, which is accepted, while
    // a present hash of size 0 is refused.
    struct Case
    {
        const char* name;
        std::optional<std::size_t> sha1;
        std::optional<std::size_t> sha256;
        bool accepted;
        bool hasSha1;
        bool hasSha256;
    };
    const Case cases[] = {
        {"empty umid gives an empty identity", std::nullopt, std::nullopt, true, false, false},
        {"both hashes", 20, 32, true, true, true},
        {"sha256 only", std::nullopt, 32, true, false, true},
        {"short sha1 refused", 19, 32, false, false, false},
        {"short sha256 refused", 20, 31, false, false, false},
        {"present but empty sha1 refused", 0, std::nullopt, false, false, false},
        {"longer hashes keep their first bytes", 21, 40, true, true, true},
    };
    for (const Case& c : cases)
    {
        pbEvents::UniqueModuleIdentifier umid;
        if (c.sha1)
            umid.set_sha1(bytes(*c.sha1));
        // Starting at 100 keeps these bytes apart from the SHA-1 bytes, which start at 1, so
        // swapped hashes would show.
        if (c.sha256)
            umid.set_sha256(bytes(*c.sha256, 100));
        const auto identity = ModuleIdentity::fromMessage(umid);
        // ASSERT stops the test on a mismatch. One short hash refuses the whole identity, even
        // when the other has its full length.
        ASSERT_EQ(identity.has_value(), c.accepted) << c.name;
        if (!identity)
            continue;
        EXPECT_EQ(identity->sha1.has_value(), c.hasSha1) << c.name;
        EXPECT_EQ(identity->sha256.has_value(), c.hasSha256) << c.name;
        // Comparing with bytes(20) also covers the 21-byte row, where the last byte has to be
        // gone.
        if (identity->sha1)
        {
            EXPECT_EQ(std::string(identity->sha1->begin(), identity->sha1->end()), bytes(20)) << c.name;
        }
        if (identity->sha256)
        {
            EXPECT_EQ(std::string(identity->sha256->begin(), identity->sha256->end()), bytes(32, 100)) << c.name;
        }
    }
}

TEST(FixedWidthFieldsTest, BareSha1GivesSha1OnlyIdentity)
{
    const auto identity = ModuleIdentity::fromSha1(bytes(20));
    ASSERT_TRUE(identity);
    EXPECT_TRUE(identity->sha1);
    EXPECT_FALSE(identity->sha256);
    // The bare form follows the same rule: 12 bytes are too few for a SHA-1.
    EXPECT_FALSE(ModuleIdentity::fromSha1(bytes(12)));
}

TEST(FixedWidthFieldsTest, IpAddressMessageYieldsEndpointOnlyWithPortAndFullAddress)
{
    struct Case
    {
        const char* name;
        int which;  // 0 none, 4 addressV4, 6 addressV6
        std::string address;
        std::optional<std::uint32_t> port;
        EndpointSource source;
        // The index of the address variant: 1 holds the 4 bytes of IPv4, 2 the 16 bytes of IPv6.
        // It stays 0 in rows that yield no endpoint.
        std::uint8_t family;
        // Port 70000 is cut to its low 16 bits: 70000 - 65536 = 4464.
        std::uint16_t expectedPort;
    };
    const Case cases[] = {
        {"v4 with port", 4, "\xC0\xA8\x01\x0A", 443, EndpointSource::Endpoint, 1, 443},
        {"v4 without port", 4, "\xC0\xA8\x01\x0A", std::nullopt, EndpointSource::NoEndpoint, 0, 0},
        {"port without address", 0, "", 80, EndpointSource::NoEndpoint, 0, 0},
        {"only low 16 bits of the port", 4, "\xC0\xA8\x01\x0A", 70000, EndpointSource::Endpoint, 1, 4464},
        {"v4 too short", 4, "\xC0\xA8\x01", 80, EndpointSource::ShortAddress, 0, 0},
        {"v6 full", 6, bytes(16), 53, EndpointSource::Endpoint, 2, 53},
        {"v6 with only 4 bytes", 6, bytes(4), 53, EndpointSource::ShortAddress, 0, 0},
        {"v4 longer than 4 bytes uses the first 4", 4, bytes(6), 1, EndpointSource::Endpoint, 1, 1},
    };
    for (const Case& c : cases)
    {
        pbEvents::IpAddress message;
        // With which at 0 neither address is set, so the port stands alone and no endpoint
        // results. That differs from an address that is present but too short.
        if (c.which == 4)
            message.set_addressv4(c.address);
        if (c.which == 6)
            message.set_addressv6(c.address);
        if (c.port)
            message.set_port(*c.port);
        const auto result = BundleEndpoint::fromMessage(message);
        EXPECT_EQ(result.source, c.source) << c.name;
        // Without an endpoint there is no address or port to compare.
        if (result.source != EndpointSource::Endpoint)
            continue;
        EXPECT_EQ(result.endpoint.address.index(), c.family) << c.name;
        EXPECT_EQ(result.endpoint.port, c.expectedPort) << c.name;
        const std::string address = std::visit(
            [](const auto& bytes) -> std::string {
                // std::monostate has no begin or end, so the choice must be made at compile time
                // or the visitor would not build.
                if constexpr (std::is_same_v<std::decay_t<decltype(bytes)>, std::monostate>)
                    return {};
                else
                    return std::string(bytes.begin(), bytes.end());
            },
            result.endpoint.address);
        // Only the first 4 or 16 bytes are expected: the 6-byte IPv4 row gives 01 02 03 04.
        EXPECT_EQ(address, c.address.substr(0, c.family == 1 ? 4 : 16)) << c.name;
    }
}

TEST(FixedWidthFieldsTest, RawAddressFieldsOfNetworkRecords)
{
    // 0x11170 is 70000, so the raw form cuts the port to 4464 just as the message form does.
    const auto v4 = BundleEndpoint::fromBytes(BundleEndpoint::kFamilyV4, "\xC0\xA8\x01\x0A", 0x11170);
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->toString(true), "192.168.1.10:4464");
    EXPECT_FALSE(BundleEndpoint::fromBytes(BundleEndpoint::kFamilyV6, bytes(15), 1));
    EXPECT_FALSE(BundleEndpoint::fromBytes(BundleEndpoint::kFamilyV4, "", 1));
}

TEST(FixedWidthFieldsTest, UuidOfAnyOtherLengthThan16IsNil)
{
    // Both neighbours of 16 are tried: a longer value is not shortened here, unlike hashes and
    // addresses.
    EXPECT_TRUE(bundle::uuidOrNil(bytes(15)).is_nil());
    EXPECT_TRUE(bundle::uuidOrNil(bytes(17)).is_nil());
    EXPECT_TRUE(bundle::uuidOrNil("").is_nil());
    const auto uuid = bundle::uuidOrNil(bytes(16));
    EXPECT_EQ(std::string(uuid.begin(), uuid.end()), bytes(16));
}

}  // namespace
