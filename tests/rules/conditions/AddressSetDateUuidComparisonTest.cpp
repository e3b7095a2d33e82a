#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fmt/format.h>

#include <cstring>
#include <set>

#include "ComparatorTestHelpers.h"

namespace
{

using Op = rules::EComparisonOperator;
using namespace rules;
using vqtest::matches;
using vqtest::ruleValue;

std::uint32_t v4(const char* text)
{
    in_addr address{};
    EXPECT_EQ(inet_pton(AF_INET, text, &address), 1) << text;
    return address.s_addr;
}

IpV6AddressBytes v6(const char* text)
{
    IpV6AddressBytes bytes{};
    EXPECT_EQ(inet_pton(AF_INET6, text, bytes.data()), 1) << text;
    return bytes;
}

TEST(AddressComparisons, IpV4NetworksMatchByNetworkAndMaskOnly)
{
    EXPECT_TRUE((matches<PT_IpAddressV4, Op::Is>(ruleValue<PT_IpAddressV4>(u"10.0.0.0/8"), v4("10.255.1.2"))));
    EXPECT_FALSE((matches<PT_IpAddressV4, Op::Is>(ruleValue<PT_IpAddressV4>(u"10.0.0.0/8"), v4("11.0.0.1"))));
    EXPECT_TRUE((matches<PT_IpAddressV4, Op::Is>(ruleValue<PT_IpAddressV4>(u"10.1.2.3"), v4("10.1.2.3"))));
    EXPECT_FALSE((matches<PT_IpAddressV4, Op::Is>(ruleValue<PT_IpAddressV4>(u"10.1.2.3"), v4("10.1.2.4"))));
    EXPECT_TRUE((matches<PT_IpAddressV4, Op::Is>(ruleValue<PT_IpAddressV4>(u"0.0.0.0/0"), v4("203.0.113.9"))));
    EXPECT_TRUE((matches<PT_IpAddressV4, Op::Is>(ruleValue<PT_IpAddressV4>(u"10.1.2.3/8"), v4("10.0.0.7"))));

    EXPECT_TRUE((matches<PT_IpAddressV4, Op::IsEmpty>({}, v4("0.0.0.0"))));
    EXPECT_FALSE((matches<PT_IpAddressV4, Op::IsEmpty>({}, v4("0.0.0.1"))));

    const std::vector<IpV4Network> list{ruleValue<PT_IpAddressV4>(u"192.168.0.0/16"),
                                        ruleValue<PT_IpAddressV4>(u"10.0.0.0/8")};
    EXPECT_TRUE((matches<PT_IpAddressV4, Op::In>(list, v4("10.2.3.4"))));
    EXPECT_FALSE((matches<PT_IpAddressV4, Op::In>(list, v4("172.16.0.1"))));

    vqtest::FakePropertiesProvider provider(u"Network", {{u"IpAddressV4", PT_IpAddressV4}});
    using Is = PropertyComparator<PT_IpAddressV4, Op::Is>;
    const Is written(&provider, 0, ruleValue<PT_IpAddressV4>(u"10.1.2.3/8"));
    EXPECT_TRUE(written.equals(Is(&provider, 0, ruleValue<PT_IpAddressV4>(u"10.0.0.0/8"))));
    EXPECT_EQ(written.valueText(), u"10.0.0.0/8");
    using In = PropertyComparator<PT_IpAddressV4, Op::In>;
    EXPECT_FALSE(In(&provider, 0, list).equals(In(&provider, 0, {list[1], list[0]})));
    EXPECT_EQ(In(&provider, 0, list).valueText(), u"(192.168.0.0/16, 10.0.0.0/8)");
}

TEST(AddressComparisons, IpV6NetworksMatchByteByByte)
{
    const IpV6Network linkLocal = ruleValue<PT_IpAddressV6>(u"fe80::/10");
    EXPECT_TRUE((matches<PT_IpAddressV6, Op::Is>(linkLocal, v6("fe80::1"))));
    EXPECT_TRUE((matches<PT_IpAddressV6, Op::Is>(linkLocal, v6("febf::1"))));
    EXPECT_FALSE((matches<PT_IpAddressV6, Op::Is>(linkLocal, v6("fec0::1"))));
    EXPECT_TRUE((matches<PT_IpAddressV6, Op::IsEmpty>({}, v6("::"))));
    EXPECT_FALSE((matches<PT_IpAddressV6, Op::IsEmpty>({}, v6("::1"))));
    EXPECT_TRUE(
        (matches<PT_IpAddressV6, Op::In>({ruleValue<PT_IpAddressV6>(u"2001:db8::/32"), linkLocal}, v6("fe80::9"))));
    EXPECT_EQ(conditionValueText<PT_IpAddressV6>(linkLocal), u"fe80::/10");
    EXPECT_EQ(propertyViewText<PT_IpAddressV6>(v6("2001:db8::1")), u"2001:db8::1");
}

TEST(DateComparisons, TimesCompareAsSignedTicksAndPrintInUtc)
{
    const std::int64_t t = 17067024000000000;  // 2024-01-31 12:00:00 UTC
    EXPECT_TRUE((matches<PT_DateTime, Op::Is>(t, t)));
    EXPECT_FALSE((matches<PT_DateTime, Op::Less>(t, t)));
    EXPECT_FALSE((matches<PT_DateTime, Op::Greater>(t, t)));
    EXPECT_TRUE((matches<PT_DateTime, Op::Less>(t, t - 1)));
    EXPECT_TRUE((matches<PT_DateTime, Op::Greater>(t, t + 1)));
    EXPECT_TRUE((matches<PT_DateTime, Op::IsEmpty>({}, 0)));
    EXPECT_FALSE((matches<PT_DateTime, Op::IsEmpty>({}, -1)));
    EXPECT_TRUE((matches<PT_DateTime, Op::In>({1, t}, t)));

    EXPECT_EQ(conditionValueText<PT_DateTime>(t), u"2024-01-31 12:00:00.0000000");
    EXPECT_EQ(conditionValueText<PT_DateTime>(t + 1234567), u"2024-01-31 12:00:00.1234567");
    EXPECT_EQ(conditionValueText<PT_DateTime>(-1), u"1969-12-31 23:59:59.9999999");
    EXPECT_EQ(conditionValueText<PT_DateTime>(-432000000000), u"1969-12-31 12:00:00.0000000");
    EXPECT_EQ(conditionValueText<PT_DateTime>(325368503999999999), u"3001-01-19 21:59:59.9999999");
}

TEST(DateComparisons, TimesOutsideTheCalendarRangeFailToFormat)
{
    EXPECT_THROW(conditionValueText<PT_DateTime>(-432000000001), fmt::format_error);
    EXPECT_THROW(conditionValueText<PT_DateTime>(325368504000000000), fmt::format_error);

    vqtest::FakePropertiesProvider provider(u"ScheduledTask", {{u"Boundary", PT_DateTime}});
    provider.set<PT_DateTime>(0, std::numeric_limits<std::int64_t>::max());
    PropertyComparator<PT_DateTime, Op::Less> less(&provider, 0, 0);
    rules::ConditionTable table;
    vqtest::FakeConditionContext context(table);
    EXPECT_EQ(less.evaluate(context).value, ConditionValue::False);  // comparing never formats
    try
    {
        (void)less.currentValueText();
        FAIL() << "formatted an out-of-range time";
    }
    catch (const fmt::format_error& error)
    {
        EXPECT_STREQ(error.what(), "time_t value out of range");
    }
}

TEST(SetComparisons, StringsSetsSeekOneExactElement)
{
    const std::set<std::u16string> admins{u"admins", u"users"};
    const std::set<std::u16string> capital{u"Admins"};
    std::u16string withNul = u"admins";
    withNul.append(2, u'\0');
    const std::set<std::u16string> nulTail{withNul};
    const std::set<std::u16string> none;
    const std::set<std::u16string> emptyText{u""};

    const std::u16string value = ruleValue<PT_StringsSet>(u"Admins");
    EXPECT_TRUE((matches<PT_StringsSet, Op::Contains>(value, OrderedSetView<std::u16string>(admins))));
    EXPECT_FALSE((matches<PT_StringsSet, Op::Contains>(value, OrderedSetView<std::u16string>(capital))));
    EXPECT_TRUE((matches<PT_StringsSet, Op::Contains>(value, OrderedSetView<std::u16string>(nulTail))));
    EXPECT_TRUE((matches<PT_StringsSet, Op::IsEmpty>({}, OrderedSetView<std::u16string>(none))));
    EXPECT_FALSE((matches<PT_StringsSet, Op::IsEmpty>({}, OrderedSetView<std::u16string>(emptyText))));
    EXPECT_EQ(propertyViewText<PT_StringsSet>(OrderedSetView<std::u16string>(admins)), u"admins, users");
}

TEST(SetComparisons, AddressSetsContainAnAddressOfTheNetwork)
{
    const std::set<std::uint32_t> answers{v4("192.168.1.1"), v4("10.9.9.9")};
    EXPECT_TRUE((matches<PT_IpV4AddressesSet, Op::Contains>(ruleValue<PT_IpV4AddressesSet>(u"10.0.0.0/8"),
                                                            OrderedSetView<std::uint32_t>(answers))));
    EXPECT_TRUE((matches<PT_IpV4AddressesSet, Op::Contains>(ruleValue<PT_IpV4AddressesSet>(u"10.9.9.9/32"),
                                                            OrderedSetView<std::uint32_t>(answers))));
    EXPECT_FALSE((matches<PT_IpV4AddressesSet, Op::Contains>(ruleValue<PT_IpV4AddressesSet>(u"10.9.9.8/32"),
                                                             OrderedSetView<std::uint32_t>(answers))));
    const std::set<std::uint32_t> none;
    EXPECT_TRUE((matches<PT_IpV4AddressesSet, Op::IsEmpty>({}, OrderedSetView<std::uint32_t>(none))));
    const std::u16string text = propertyViewText<PT_IpV4AddressesSet>(OrderedSetView<std::uint32_t>(answers));
    EXPECT_TRUE(text == u"192.168.1.1, 10.9.9.9" || text == u"10.9.9.9, 192.168.1.1");

    const std::set<IpV6AddressBytes> v6Answers{v6("2001:db8::5"), v6("fe80::1")};
    EXPECT_TRUE((matches<PT_IpV6AddressesSet, Op::Contains>(ruleValue<PT_IpV6AddressesSet>(u"fe80::/10"),
                                                            OrderedSetView<IpV6AddressBytes>(v6Answers))));
    EXPECT_FALSE((matches<PT_IpV6AddressesSet, Op::Contains>(ruleValue<PT_IpV6AddressesSet>(u"fec0::/10"),
                                                             OrderedSetView<IpV6AddressBytes>(v6Answers))));
    EXPECT_EQ(propertyViewText<PT_IpV6AddressesSet>(OrderedSetView<IpV6AddressBytes>(v6Answers)),
              u"2001:db8::5, fe80::1");
}

TEST(SetComparisons, DnsRecordTypesByCodeAndMnemonic)
{
    const std::set<std::uint32_t> aAndAaaa{1, 28};
    const std::set<std::uint32_t> aAndCname{1, 5};
    const std::uint32_t aaaa = ruleValue<PT_DnsResponseTypeSet>(u"aaaa");
    EXPECT_EQ(aaaa, 28u);
    EXPECT_TRUE((matches<PT_DnsResponseTypeSet, Op::Contains>(aaaa, OrderedSetView<std::uint32_t>(aAndAaaa))));
    EXPECT_FALSE((matches<PT_DnsResponseTypeSet, Op::Contains>(aaaa, OrderedSetView<std::uint32_t>(aAndCname))));
    EXPECT_EQ(propertyViewText<PT_DnsResponseTypeSet>(OrderedSetView<std::uint32_t>(aAndAaaa)), u"A, AAAA");
    EXPECT_EQ(conditionValueText<PT_DnsResponseTypeSet>(65280), u"65280(0xff00)");
    EXPECT_EQ(conditionValueText<PT_DnsResponseTypeSet>(32769), u"DLV");
}

TEST(UuidComparisons, BytesCompareAndTextIsLowerCase)
{
    const boost::uuids::uuid upper = ruleValue<PT_Uuid>(u"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}");
    const boost::uuids::uuid lower = ruleValue<PT_Uuid>(u"6ba7b8109dad11d180b400c04fd430c8");
    EXPECT_TRUE((matches<PT_Uuid, Op::Is>(upper, lower)));
    EXPECT_EQ(conditionValueText<PT_Uuid>(upper), u"6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_TRUE((matches<PT_Uuid, Op::IsEmpty>({}, boost::uuids::uuid{})));
    EXPECT_FALSE((matches<PT_Uuid, Op::IsEmpty>({}, upper)));

    vqtest::FakePropertiesProvider provider(u"SentivarDetection", {{u"RuleGuid", PT_Uuid}});
    std::u16string out;
    PropertyComparator<PT_Uuid, Op::IsEmpty>(&provider, 0, {}).print({}, 0, out);
    EXPECT_EQ(out, u"  SentivarDetection::RuleGuid isempty \"00000000-0000-0000-0000-000000000000\"\n");

    const boost::uuids::uuid other = ruleValue<PT_Uuid>(u"00000000-0000-0000-0000-000000000001");
    using In = PropertyComparator<PT_Uuid, Op::In>;
    EXPECT_TRUE(In(&provider, 0, {upper, other}).equals(In(&provider, 0, {other, upper})));
    EXPECT_FALSE(In(&provider, 0, {upper, other}).equals(In(&provider, 0, {other})));
    EXPECT_TRUE((matches<PT_Uuid, Op::In>({upper, other}, other)));
}

}  // namespace
