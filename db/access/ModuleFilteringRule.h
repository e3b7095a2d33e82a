#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/access/Target.h"

namespace da
{

// What the console's rule wizard starts from for one module in one group: the module's file, signer and
// hashes (lower-case hex), the group as the rule's target, and the share in whole percent of each kind of
// event among all the module's events on the group's computers (0 without events).
struct ModuleFilteringRule
{
    std::int64_t moduleId = 0;
    std::int32_t groupId = 0;
    std::int32_t signType = 0;
    std::string fileName;
    std::string signer;
    std::string sha1Hash;
    std::string sha256Hash;
    std::vector<Target> targets;
    std::uint64_t filesystemEvents = 0;
    std::uint64_t tcpEvents = 0;
    std::uint64_t registryEvents = 0;
    std::uint64_t httpEvents = 0;
    std::uint64_t dnsEvents = 0;
};

}  // namespace da
