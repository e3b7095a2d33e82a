#include <gtest/gtest.h>

#include "db/access/DatabaseHost.h"

namespace
{

TEST(DatabaseHost, LocalNamesAndAddressesOfTheAdapters)
{
    da::LocalAdapter adapter;
    adapter.ipv4.push_back({10, 1, 2, 3});
    utils::IpV6Bytes loopback{};
    loopback[15] = 1;
    da::LocalAdapter withLoopback;
    withLoopback.ipv6.push_back(loopback);
    const std::optional<std::vector<da::LocalAdapter>> adapters = std::vector<da::LocalAdapter>{adapter};
    const std::optional<std::vector<da::LocalAdapter>> adaptersWithV6 =
        std::vector<da::LocalAdapter>{adapter, withLoopback};

    struct Case
    {
        const char* host;
        const std::optional<std::vector<da::LocalAdapter>>& adapters;
        bool local;
    };
    const std::optional<std::vector<da::LocalAdapter>> unlisted;
    const Case cases[] = {
        {"LOCALHOST", adapters, true},
        {"(Local)", adapters, true},
        {"localhost\\SQLEXPRESS", adapters, true},
        {"127.5.5.5", adapters, true},
        {"127", adapters, true},
        {"1270.0.0.1", adapters, false},
        {"::1", adapters, true},
        {"[::1]", adapters, false},
        {"[::1]", adaptersWithV6, true},
        {"10.1.2.3", adapters, true},
        {"10.1.2.3:3306", adapters, true},
        {"10.1.2.4", adapters, false},
        {"10.1.2.3\\INSTANCE", adapters, true},
        {"no-such-host.invalid", adapters, false},
        {"10.1.2.3", std::vector<da::LocalAdapter>{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(da::isLocalHost(c.host, c.adapters), c.local) << c.host;
}

TEST(DatabaseHost, ThisMachinesOwnAddressIsLocal)
{
    const auto adapters = da::enumerateLocalAdapters();
    ASSERT_TRUE(adapters);
    for (const auto& adapter : *adapters)
        for (const auto& v4 : adapter.ipv4)
        {
            const std::string text = std::to_string(v4[0]) + "." + std::to_string(v4[1]) + "." + std::to_string(v4[2]) +
                                     "." + std::to_string(v4[3]);
            EXPECT_TRUE(da::isLocalHost(text)) << text;
        }
    EXPECT_FALSE(da::isLocalHost("192.0.2.1")) << "a documentation address is on no adapter";
}

TEST(DatabaseHost, TemporaryTablespaceSizes)
{
    struct Case
    {
        const char* setting;
        std::optional<std::int64_t> bytes;
    };
    const Case cases[] = {
        {"ibtmp1:12M:autoextend", 12'582'912},
        {"ibtmp1:12M:autoextend;ibtmp2:1G", 12'582'912 + 1'073'741'824},
        {"ibtmp1", std::nullopt},
        {"ibtmp1:5000000000", std::nullopt},
        {"ibtmp1:5000000000;ibtmp2:100", 100},
        {"ibtmp1:100", 100},
        {"ibtmp1:12m", 12},
        {"ibtmp1:12K", 12'288},
        {"ibtmp1: +7", 7},
        {"ibtmp1:x12M", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(da::sumTempDataFileSizes(c.setting), c.bytes) << c.setting;
}

TEST(DatabaseHost, SettingNumbers)
{
    struct Case
    {
        const char* text;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"100663296", 100663296},
        {"-5", -5},
        {"0.000000", 0},
        {"12abc", 12},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"abc", std::nullopt},
        {"-", std::nullopt},
        {" 5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(da::parseSettingNumber(c.text), c.value) << c.text;
}

}  // namespace
