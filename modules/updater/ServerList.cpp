#include "modules/updater/ServerList.h"

#include <random>

#include <boost/algorithm/string/predicate.hpp>

#include "modules/updater/UpdateUrl.h"

namespace updater
{
namespace
{
constexpr std::string_view kSeparators = " \t,;";
constexpr std::size_t kMaxServer = 255;

// Scheme and host of a folder address.
std::string_view serverRoot(std::string_view base)
{
    const std::size_t scheme = base.find("://");
    if (scheme == std::string_view::npos)
        return base;
    return base.substr(0, base.find('/', scheme + 3));
}

std::vector<UpdateServer> tokens(std::string_view value, std::string_view link, std::string_view base)
{
    std::vector<UpdateServer> servers;
    std::size_t start = value.find_first_not_of(kSeparators);
    while (start != std::string_view::npos)
    {
        std::size_t end = value.find_first_of(kSeparators, start);
        if (end == std::string_view::npos)
            end = value.size();
        std::string_view token = value.substr(start, end - start);
        UpdateServer server;
        if (const std::size_t at = token.find('@'); at != std::string_view::npos)
        {
            // A weight that does not start with digits counts as 0: never drawn.
            std::uint64_t weight = 0;
            for (std::size_t i = 0; i < at && token[i] >= '0' && token[i] <= '9'; ++i)
                weight = std::min<std::uint64_t>(weight * 10 + static_cast<std::uint64_t>(token[i] - '0'), UINT32_MAX);
            server.weight = static_cast<std::uint32_t>(weight);
            token = token.substr(at + 1);
        }
        std::string text(token.substr(0, kMaxServer));
        text += link;
        server.url = resolveLocation(text, base, serverRoot(base), kMaxServer);
        if (!token.empty())
            servers.push_back(std::move(server));
        start = value.find_first_not_of(kSeparators, end);
    }
    return servers;
}

// Two parts with exactly one '/' between them.
std::string joinLink(std::string_view left, std::string_view right)
{
    while (!left.empty() && left.back() == '/')
        left.remove_suffix(1);
    while (!right.empty() && right.front() == '/')
        right.remove_prefix(1);
    return std::string(left) + "/" + std::string(right);
}

std::vector<UpdateServer> fromLinks(const VersionFile& file, const std::string& name, std::string_view base,
                                    const std::string& fallbackLink)
{
    std::string link = file.value("LINKS", name).value_or(std::string());
    if (link.empty())
        link = fallbackLink;
    const std::optional<std::string> list = file.value("SERVERS", "list");
    if (link.empty() || !list)
        return {};
    return tokens(*list, link, base);
}

std::vector<UpdateServer> fromHosts(const VersionFile& file, const std::string& name, std::string_view base)
{
    const std::optional<std::string> list = file.value("HOSTS", name);
    return list ? tokens(*list, {}, base) : std::vector<UpdateServer>{};
}
}  // namespace

std::string defaultLink(std::string_view linkSource, std::string_view group)
{
    const std::size_t scheme = linkSource.find("://");
    if (linkSource.size() <= 2 || scheme == std::string_view::npos)
        return {};
    const std::size_t pathStart = linkSource.find('/', scheme + 3);
    if (pathStart == std::string_view::npos)
        return {};
    const std::string_view path = linkSource.substr(pathStart);
    std::string link;
    if (boost::algorithm::iequals(group, "Deferred"))
        link = joinLink(joinLink("/", "deferred"), path);
    else
    {
        link = joinLink("/", path);
        if (group == "Prerelease")
            link = joinLink(link, "pre");
    }
    return joinLink(link, "dll/");
}

std::vector<UpdateServer> loadServerList(const VersionFile& file, std::string_view group, std::uint32_t language,
                                         std::string_view base, std::string_view linkSource)
{
    std::vector<std::string> names;
    if (!group.empty())
    {
        names.push_back(std::string(group) + "-" + std::to_string(language));
        names.push_back(std::string(group) + "-Other");
    }
    names.push_back(std::to_string(language));
    names.push_back("Other");
    for (const std::string& name : names)
    {
        std::vector<UpdateServer> servers =
            fromLinks(file, name, base, name == "Other" ? defaultLink(linkSource, group) : std::string());
        if (servers.empty())
            servers = fromHosts(file, name, base);
        if (!servers.empty())
            return servers;
    }
    return {};
}

ServerChooser::ServerChooser(std::vector<UpdateServer> servers, std::string failSafe,
                             std::function<std::uint32_t(std::uint32_t)> random)
    : m_servers(std::move(servers)), m_failSafe(std::move(failSafe)), m_random(std::move(random))
{
}

std::optional<std::string> ServerChooser::next()
{
    std::uint64_t total = 0;
    for (const UpdateServer& server : m_servers)
        total += server.weight;
    if (total > 0)
    {
        const std::uint32_t bound = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX));
        std::uint64_t drawn = m_random(bound);
        for (UpdateServer& server : m_servers)
        {
            if (drawn < server.weight)
            {
                // Taken out of the draw: a failed server is not tried twice.
                server.weight = 0;
                return server.url;
            }
            drawn -= server.weight;
        }
    }
    if (m_failSafeTried || m_failSafe.empty())
        return std::nullopt;
    m_failSafeTried = true;
    return m_failSafe;
}

std::uint32_t drawBelow(std::uint32_t bound)
{
    thread_local std::mt19937 generator{std::random_device{}()};
    if (bound <= 1)
        return 0;
    // Multiplication with rejection: no modulo bias.
    const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
    for (;;)
    {
        const std::uint64_t product = static_cast<std::uint64_t>(generator()) * bound;
        if (static_cast<std::uint32_t>(product) >= threshold)
            return static_cast<std::uint32_t>(product >> 32);
    }
}

}  // namespace updater
