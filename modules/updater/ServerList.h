#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/updater/VersionFile.h"

namespace updater
{
struct UpdateServer
{
    std::string url;
    std::uint32_t weight = 1;
};

// The servers a version file publishes for a group and language: "group-language", "group-Other", the language
// alone and "Other", each first from LINKS (every server of SERVERS/list with the link appended) and then from
// HOSTS. Tokens are "[weight@]server", separated by blanks, tabs, commas and semicolons; every server is resolved
// against base. When "Other" has no link of its own, its link comes from the path of linkSource (a server address
// such as the fail-safe server): "/deferred" before that path for the group "Deferred", "pre" after it for
// "Prerelease", and "dll/" at the end.
std::vector<UpdateServer> loadServerList(const VersionFile& file, std::string_view group, std::uint32_t language,
                                         std::string_view base, std::string_view linkSource = {});

// The link "Other" takes from linkSource for the group; empty when linkSource has no path after its host.
std::string defaultLink(std::string_view linkSource, std::string_view group);

// Draws servers by weight, each at most once, and the fail-safe server once when no weighted server is left.
class ServerChooser
{
public:
    // random(bound) answers a number below bound, uniformly.
    ServerChooser(std::vector<UpdateServer> servers, std::string failSafe,
                  std::function<std::uint32_t(std::uint32_t)> random);

    // The next server to try, or none when all were tried.
    std::optional<std::string> next();

private:
    std::vector<UpdateServer> m_servers;
    std::string m_failSafe;
    bool m_failSafeTried = false;
    std::function<std::uint32_t(std::uint32_t)> m_random;
};

// A uniform draw below bound from a per-thread generator seeded from the system's random device.
std::uint32_t drawBelow(std::uint32_t bound);

}  // namespace updater
