#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <deque>
#include <fstream>

#include <boost/uuid/uuid_io.hpp>

#include "cloud/telemetry/AgentProductInstanceId.h"
#include "cloud/telemetry/NetworkAdapters.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

namespace
{

// An interface address list put together by hand, as getifaddrs would give it.
class FakeInterfaceList
{
public:
    void link(const char* name, unsigned flags, std::vector<std::uint8_t> address)
    {
        sockaddr_ll& link = m_links.emplace_back();
        link.sll_family = AF_PACKET;
        link.sll_halen = static_cast<unsigned char>(address.size());
        std::memcpy(link.sll_addr, address.data(), address.size());
        add(name, flags, reinterpret_cast<sockaddr*>(&link), nullptr);
    }
    void ipv4(const char* name, unsigned flags, const char* address, const char* mask)
    {
        sockaddr_in& a = m_v4.emplace_back();
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        sockaddr_in& m = m_v4.emplace_back();
        m.sin_family = AF_INET;
        ::inet_pton(AF_INET, mask, &m.sin_addr);
        add(name, flags, reinterpret_cast<sockaddr*>(&a), reinterpret_cast<sockaddr*>(&m));
    }
    void ipv6(const char* name, unsigned flags, const char* address)
    {
        sockaddr_in6& a = m_v6.emplace_back();
        a.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address, &a.sin6_addr);
        add(name, flags, reinterpret_cast<sockaddr*>(&a), nullptr);
    }
    const ifaddrs* head()
    {
        for (std::size_t i = 0; i + 1 < m_items.size(); ++i)
            m_items[i].ifa_next = &m_items[i + 1];
        return m_items.empty() ? nullptr : &m_items.front();
    }

private:
    void add(const char* name, unsigned flags, sockaddr* address, sockaddr* mask)
    {
        ifaddrs& item = m_items.emplace_back();
        item.ifa_name = const_cast<char*>(name);
        item.ifa_flags = flags;
        item.ifa_addr = address;
        item.ifa_netmask = mask;
    }

    std::deque<ifaddrs> m_items;
    std::deque<sockaddr_ll> m_links;
    std::deque<sockaddr_in> m_v4;
    std::deque<sockaddr_in6> m_v6;
};

constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

TEST(NetworkAdapters, ActiveAdaptersWithHardwareAddressesAndTheirAddresses)
{
    FakeInterfaceList list;
    list.link("lo", kUp | IFF_LOOPBACK, {0, 0, 0, 0, 0, 0});
    list.link("eth0", kUp, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    list.link("down0", IFF_UP, {0x02, 0, 0, 0, 0, 1});
    list.link("ib0", kUp, {1, 2, 3, 4, 5, 6, 7, 8});
    list.ipv4("lo", kUp | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0");
    list.ipv4("eth0", kUp, "192.168.1.20", "255.255.255.0");
    list.ipv4("eth0", kUp, "10.0.0.5", "255.0.0.0");
    list.ipv6("eth0", kUp, "fe80::1");
    list.ipv4("tun0", kUp, "10.8.0.1", "255.255.255.255");  // no hardware address

    std::vector<machine_data::NetworkAdapter> adapters;
    machine_data::collectNetworkAdapters(list.head(), adapters);
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].hardwareAddress, 0x001122334455u);
    EXPECT_FALSE(adapters[0].eightByteHardwareAddress);
    ASSERT_EQ(adapters[0].ipv4.size(), 2u);
    // Network byte order, as the system keeps them: the values Python's socket.inet_aton gives.
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
    std::memcpy(&address, "\xC0\xA8\x01\x14", 4);
    std::memcpy(&mask, "\xFF\xFF\xFF\x00", 4);
    EXPECT_EQ(adapters[0].ipv4[0], std::make_pair(address, mask));
    ASSERT_EQ(adapters[0].ipv6.size(), 1u);
    EXPECT_EQ(adapters[0].ipv6[0][0], 0xFE);
    EXPECT_EQ(adapters[0].ipv6[0][1], 0x80);
    EXPECT_EQ(adapters[0].ipv6[0][15], 0x01);
    EXPECT_EQ(adapters[1].hardwareAddress, 0x0102030405060708u);
    EXPECT_TRUE(adapters[1].eightByteHardwareAddress);
}

TEST(NetworkAdapters, TheMachinesOwnListCanBeRead)
{
    std::vector<machine_data::NetworkAdapter> adapters;
    EXPECT_TRUE(machine_data::getNetworkAdapters(adapters));
}

TEST(AgentProductInstanceId, OnlyTheHyphenatedFormCounts)
{
    vqtest::TempDir dir("vq-agent-instance");
    struct Case
    {
        const char* stored;  // null: no value
        const char* expected;
    };
    const Case cases[] = {
        {"0b6c9a52-3f1e-4d8a-9c7b-5e2f1a0d4c3b", "0b6c9a52-3f1e-4d8a-9c7b-5e2f1a0d4c3b"},
        {"0B6C9A52-3F1E-4D8A-9C7B-5E2F1A0D4C3B", "0b6c9a52-3f1e-4d8a-9c7b-5e2f1a0d4c3b"},
        {"{0b6c9a52-3f1e-4d8a-9c7b-5e2f1a0d4c3b}", "00000000-0000-0000-0000-000000000000"},
        {"0b6c9a523f1e4d8a9c7b5e2f1a0d4c3b", "00000000-0000-0000-0000-000000000000"},
        {"not a uuid", "00000000-0000-0000-0000-000000000000"},
        {nullptr, "00000000-0000-0000-0000-000000000000"},
    };
    for (const Case& c : cases)
    {
        platform::Registry registry(dir / "registry.dat");
        registry.deleteValue("SOFTWARE\\Korvan\\Taliso\\Agent\\CurrentVersion\\Info", "ProductInstanceID");
        if (c.stored)
        {
            ASSERT_TRUE(registry.writeString("SOFTWARE\\Korvan\\Taliso\\Agent\\CurrentVersion\\Info",
                                             "ProductInstanceID", c.stored));
        }
        EXPECT_EQ(boost::uuids::to_string(machine_data::getAgentProductInstanceId(registry)), c.expected)
            << (c.stored ? c.stored : "(none)");
    }
}

}  // namespace
