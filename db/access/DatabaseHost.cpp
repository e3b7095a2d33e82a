/*
 * Works out whether a database host name means this machine, and reads numbers from database
 * settings given as text. isLocalHost tries the well-known local names first, then resolves the
 * host and looks for its address among those of the network adapters, which enumerateLocalAdapters
 * collects unless the caller supplies them. The two parsing functions stand alone and report
 * unusable text as nullopt.
 */
#include "db/access/DatabaseHost.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

namespace da
{
namespace
{

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // unsigned parameters keep bytes above 127 valid for tolower.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

// nullopt means the system could not list its interfaces; an empty vector means it could, but none
// qualified.
std::optional<std::vector<LocalAdapter>> enumerateLocalAdapters()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    struct Entry
    {
        bool hardware = false;
        LocalAdapter adapter;
    };
    std::map<std::string, Entry> byName;
    for (const ifaddrs* a = list; a; a = a->ifa_next)
    {
        // getifaddrs may report an interface without an address, so the pointer is tested before
        // its family is read.
        if (!a->ifa_name || !a->ifa_addr || (a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_RUNNING) == 0)
            continue;
        // The system reports one entry per address, so the hardware address and the IP addresses
        // of an adapter arrive separately and are merged by name.
        Entry& entry = byName[a->ifa_name];
        switch (a->ifa_addr->sa_family)
        {
        case AF_PACKET: {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            const auto* begin = link->sll_addr;
            // A hardware address of all zeros, as the loopback interface has, does not count. The
            // length is capped at 8, the size of sll_addr.
            entry.hardware = link->sll_halen > 0 && std::any_of(begin, begin + std::min<int>(link->sll_halen, 8),
                                                                [](unsigned char b) { return b; });
            break;
        }
        case AF_INET: {
            utils::IpV4Bytes bytes{};
            std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, 4);
            entry.adapter.ipv4.push_back(bytes);
            break;
        }
        case AF_INET6: {
            utils::IpV6Bytes bytes{};
            std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr, 16);
            entry.adapter.ipv6.push_back(bytes);
            break;
        }
        default:
            break;
        }
    }
    ::freeifaddrs(list);
    std::vector<LocalAdapter> adapters;
    for (auto& [name, entry] : byName)
        if (entry.hardware)
            adapters.push_back(std::move(entry.adapter));
    return adapters;
}

bool isLocalHost(std::string host)
{
    return isLocalHost(std::move(host), std::nullopt);
}

bool isLocalHost(std::string host, const std::optional<std::vector<LocalAdapter>>& givenAdapters)
{
    // A Microsoft SQL Server instance name does not change the machine.
    if (const auto backslash = host.find('\\'); backslash != std::string::npos)
        host.resize(backslash);
    // Names are tested before adapters are listed or the host is resolved, so these answers need
    // neither.
    if (equalsIgnoringCase(host, "localhost") || equalsIgnoringCase(host, "(local)"))
        return true;
    if (host.substr(0, host.find('.')) == "127" || host == "::1")
        return true;
    const auto adapters = givenAdapters ? givenAdapters : enumerateLocalAdapters();
    // Without an adapter list, or when the host does not resolve, the answer is false: the host is
    // not known to be local.
    if (!adapters)
        return false;
    utils::IpAddressVariant address;
    if (!utils::resolveEndpoint(host, address, nullptr))
        return false;
    for (const auto& adapter : *adapters)
    {
        if (const auto* v4 = std::get_if<utils::IpV4Bytes>(&address);
            v4 && std::find(adapter.ipv4.begin(), adapter.ipv4.end(), *v4) != adapter.ipv4.end())
            return true;
        if (const auto* v6 = std::get_if<utils::IpV6Bytes>(&address);
            v6 && std::find(adapter.ipv6.begin(), adapter.ipv6.end(), *v6) != adapter.ipv6.end())
            return true;
    }
    return false;
}

// Adds the sizes that follow the first colon of each semicolon-separated piece. "a:12M:x;b:100K"
// gives 12582912 + 102400 = 12685312.
std::optional<std::int64_t> sumTempDataFileSizes(const std::string& setting)
{
    std::int64_t sum = 0;
    std::size_t start = 0;
    while (start <= setting.size())
    {
        // For the last piece end is the text's size, so start moves one past it and the loop ends.
        const std::size_t end = std::min(setting.find(';', start), setting.size());
        const std::string piece = setting.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = piece.find(':');
        if (colon == std::string::npos)
            continue;
        // Without a second colon the count wraps to a huge value, and substr stops at the end of
        // the piece.
        const std::string size = piece.substr(colon + 1, piece.find(':', colon + 1) - colon - 1);
        // Read as strtol reads it: leading blanks and a sign, up to the first other character.
        const char* text = size.c_str();
        char* after = nullptr;
        errno = 0;
        const long value = std::strtol(text, &after, 10);
        // Pieces without digits or beyond 32 bits are skipped, not treated as errors.
        if (after == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
            continue;
        std::int64_t bytes = value;
        if (*after == 'K')
            bytes *= std::int64_t{1} << 10;
        else if (*after == 'M')
            bytes *= std::int64_t{1} << 20;
        else if (*after == 'G')
            bytes *= std::int64_t{1} << 30;
        sum += bytes;
    }
    // A sum of zero is reported like a setting with no usable size.
    if (sum == 0)
        return std::nullopt;
    return sum;
}

// Reads an optional minus and the digits after it, ignoring what follows: "-15 days" gives -15,
// while "+5" and " 5" give nullopt.
std::optional<std::int64_t> parseSettingNumber(const std::string& text)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        i = 1;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        const int digit = text[i] - '0';
        // Tested before multiplying, so the value cannot overflow. The magnitude is limited to
        // INT64_MAX for negative numbers too, which leaves INT64_MIN unreadable.
        if (value > (INT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace da
