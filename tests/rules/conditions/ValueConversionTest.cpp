#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "rules/conditions/AddressText.h"
#include "rules/conditions/AgentAddressFamily.h"
#include "rules/conditions/PropertyType.h"

namespace
{

using namespace rules;

template <EPropertyType N>
std::optional<typename PropertyType<N>::Value> convert(std::u16string_view text, std::uint32_t platform = 0)
{
    typename PropertyType<N>::Value value = emptyValue<N>();
    if (!PropertyType<N>::parseValue(text, value, platform))
        return std::nullopt;
    return value;
}

TEST(ValueConversion, IntegersUseTheWholeText)
{
    EXPECT_EQ(convert<PT_Integer>(u"16"), 16);
    EXPECT_EQ(convert<PT_Integer>(u" 16"), 16);
    EXPECT_EQ(convert<PT_Integer>(u"-1"), -1);
    EXPECT_EQ(convert<PT_Integer>(u"16 "), std::nullopt);
    EXPECT_EQ(convert<PT_Integer>(u"0x10"), std::nullopt);
    EXPECT_EQ(convert<PT_Integer>(u"4.2"), std::nullopt);
    EXPECT_EQ(convert<PT_Integer>(u"9223372036854775808"), std::nullopt);
    EXPECT_EQ(convert<PT_UnsignedInteger>(u"18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(convert<PT_UnsignedInteger>(u"18446744073709551616"), std::nullopt);
    EXPECT_EQ(convert<PT_Integer>(u"１６"), std::nullopt);  // full-width digits are no number
}

TEST(ValueConversion, FlagsAreWordsOrIntegers)
{
    EXPECT_EQ(convert<PT_Bool>(u"TRUE"), true);
    EXPECT_EQ(convert<PT_Bool>(u"False"), false);
    EXPECT_EQ(convert<PT_Bool>(u"2"), true);
    EXPECT_EQ(convert<PT_Bool>(u"-3"), true);
    EXPECT_EQ(convert<PT_Bool>(u" 0"), false);
    EXPECT_EQ(convert<PT_Bool>(u"yes"), std::nullopt);
    EXPECT_EQ(convert<PT_Bool>(u"1 "), std::nullopt);
    EXPECT_EQ(convert<PT_Bool>(u"0x1"), std::nullopt);
}

TEST(ValueConversion, TextsHashesAndDnsTypes)
{
    EXPECT_EQ(convert<PT_String>(u"C:\\Windows\\NOTEPAD.EXE"), u"c:\\windows\\notepad.exe");
    EXPECT_EQ(convert<PT_CaseSensitiveString>(u"NOTEPAD.EXE"), u"NOTEPAD.EXE");
    EXPECT_EQ(convert<PT_StringsSet>(u"Admins"), u"admins");
    EXPECT_EQ(convert<PT_DualString>(u"NOTEPAD.EXE")->written, u"NOTEPAD.EXE");
    EXPECT_EQ(convert<PT_Hash>(u"abc"), std::string("\xab", 1));
    EXPECT_EQ(convert<PT_Hash>(u"abzz"), std::nullopt);
    EXPECT_EQ(convert<PT_DnsResponseTypeSet>(u"aaaa"), 28u);
    EXPECT_EQ(convert<PT_DnsResponseTypeSet>(u"28"), std::nullopt);
}

TEST(ValueConversion, AddressesWithOptionalPrefix)
{
    const auto network = convert<PT_IpAddressV4>(u"10.0.0.0/8");
    ASSERT_TRUE(network);
    EXPECT_EQ(network->mask, htonl(0xFF000000u));
    EXPECT_EQ(network->prefixLength, 8u);
    for (const std::u16string_view text : {u"10.1.2.3", u"10.1.2.3/40", u"10.1.2.3/"})
    {
        const auto full = convert<PT_IpAddressV4>(text);
        ASSERT_TRUE(full) << std::string(text.begin(), text.end());
        EXPECT_EQ(full->prefixLength, 32u);
        EXPECT_EQ(full->mask, 0xFFFFFFFFu);
    }
    EXPECT_EQ(convert<PT_IpAddressV4>(u"10.1.2.3/8 "), std::nullopt);
    EXPECT_EQ(convert<PT_IpAddressV4>(u"10.1.2"), std::nullopt);
    EXPECT_EQ(convert<PT_IpAddressV4>(u"fe80::1"), std::nullopt);

    const auto v6 = convert<PT_IpAddressV6>(u"::1/64");
    ASSERT_TRUE(v6);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(v6->mask[i], i < 8 ? 0xFF : 0x00) << i;
    EXPECT_EQ(convert<PT_IpAddressV6>(u"10.1.2.3"), std::nullopt);
}

TEST(ValueConversion, DatesAreUtcWithinTheCalendarRange)
{
    EXPECT_EQ(convert<PT_DateTime>(u"2024-02-30 10:00:00"), 17092872000000000);  // 2024-03-01 10:00:00
    EXPECT_EQ(convert<PT_DateTime>(u"2023-02-30 00:00:00"), 16777152000000000);  // 2023-03-02
    EXPECT_EQ(convert<PT_DateTime>(u"2024-02-30T10:00:00"), std::nullopt);
    EXPECT_EQ(convert<PT_DateTime>(u"1900-01-01 00:00:00"), std::nullopt);
    EXPECT_EQ(convert<PT_DateTime>(u"2024-01-01 10:00:00 and more"), 17041032000000000);
    EXPECT_EQ(convert<PT_DateTime>(u"1969-12-31 12:00:00"), -432000000000);
    EXPECT_EQ(convert<PT_DateTime>(u"1969-12-31 11:59:59"), std::nullopt);
    EXPECT_EQ(convert<PT_DateTime>(u"3001-01-19 21:59:59"), 325368503990000000);
    EXPECT_EQ(convert<PT_DateTime>(u"3001-01-19 22:00:00"), std::nullopt);
    EXPECT_EQ(convert<PT_DateTime>(u"2024-13-01 00:00:00"), std::nullopt);
    EXPECT_EQ(convert<PT_DateTime>(u"2024-01-01 24:00:00"), std::nullopt);
}

TEST(ValueConversion, UuidsNeedAllOrNoHyphensAndAreNeverNil)
{
    EXPECT_TRUE(convert<PT_Uuid>(u"{00000000-0000-0000-0000-000000000001}"));
    EXPECT_TRUE(convert<PT_Uuid>(u"00000000000000000000000000000001"));
    EXPECT_EQ(convert<PT_Uuid>(u"00000000-0000-0000-0000-000000000000"), std::nullopt);
    EXPECT_EQ(convert<PT_Uuid>(u"{00000000-0000-0000-0000-000000000000}"), std::nullopt);
    EXPECT_EQ(convert<PT_Uuid>(u"00000000-0000-00000000-000000000001"), std::nullopt);
    EXPECT_EQ(convert<PT_Uuid>(u"not a uuid"), std::nullopt);
}

// Expected texts from Python's ipaddress module.
TEST(AddressText, NetworksPrintWithPrefixAndSqlUsesTheAddressAsWritten)
{
    struct Row
    {
        std::u16string_view rule, conditionText, written;
    };
    const Row v4Rows[] = {
        {u"10.1.2.3/8", u"10.0.0.0/8", u"10.1.2.3"},
        {u"10.1.2.3/0", u"0.0.0.0/0", u"10.1.2.3"},
        {u"10.1.2.3", u"10.1.2.3/32", u"10.1.2.3"},
        {u"192.168.77.1/20", u"192.168.64.0/20", u"192.168.77.1"},
    };
    for (const Row& row : v4Rows)
    {
        const auto value = convert<PT_IpAddressV4>(row.rule);
        ASSERT_TRUE(value);
        EXPECT_EQ(networkText(*value, true, false), row.conditionText);
        EXPECT_EQ(networkText(*value, false, true), row.written);
    }
    const Row v6Rows[] = {
        {u"fe80::1/64", u"fe80::/64", u"fe80::1"},
        {u"2001:db8:0:0:1:0:0:1/128", u"2001:db8::1:0:0:1/128", u"2001:db8::1:0:0:1"},
        {u"2001:db8::1234:5678/30", u"2001:db8::/30", u"2001:db8::1234:5678"},
        {u"::/0", u"::/0", u"::"},
        {u"1::/7", u"::/7", u"1::"},
    };
    for (const Row& row : v6Rows)
    {
        const auto value = convert<PT_IpAddressV6>(row.rule);
        ASSERT_TRUE(value);
        EXPECT_EQ(networkText(*value, true, false), row.conditionText);
        EXPECT_EQ(networkText(*value, false, true), row.written);
    }
}

TEST(AddressText, PrefixLengthIsCountedFromTheMask)
{
    IpV6AddressBytes mask{};
    mask[0] = 0xFF;
    mask[1] = 0x7F;  // no leading one bit: only the full byte counts
    EXPECT_EQ(ipV6PrefixLength(mask), 8u);
    mask[1] = 0xE0;
    EXPECT_EQ(ipV6PrefixLength(mask), 11u);
    IpV4Network network = IpV4Network::fromAddress(htonl(0x0A010203u), 8);
    network.prefixLength = 30;  // the stored field plays no part
    EXPECT_EQ(networkText(network, true, false), u"10.0.0.0/8");
}

TEST(AgentAddressFamily, PlatformNumbersMapToOneFamily)
{
    EXPECT_EQ(ipFamilyFromAgent(0, 23), 2);
    EXPECT_EQ(ipFamilyFromAgent(2, 23), 0);
    EXPECT_EQ(ipFamilyFromAgent(2, 10), 2);
    EXPECT_EQ(ipFamilyFromAgent(1, 30), 2);
    for (const std::int32_t platform : {0, 1, 2})
    {
        EXPECT_EQ(ipFamilyFromAgent(platform, 2), 1);
        EXPECT_EQ(ipFamilyFromAgent(platform, 0), 0);
        EXPECT_EQ(ipFamilyFromAgent(platform, 99), 0);
    }
    EXPECT_EQ(ipFamilyFromAgent(3, 2), 0);
    EXPECT_EQ(ipFamilyFromAgent(-1, 2), 0);
}

}  // namespace
