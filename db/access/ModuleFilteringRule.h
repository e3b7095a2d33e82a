#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/access/Target.h"

namespace da
{

// The filtering rule of a module: what it matches, where it applies and how many events it holds back.
struct ModuleFilteringRule
{
    std::int64_t moduleId = 0;
    std::int32_t groupId = 0;
    std::int32_t signType = 0;
    std::string fileName;
    std::string signer;
    std::string sha1Hash;    // as stored
    std::string sha256Hash;  // as stored
    std::vector<Target> targets;
    std::uint64_t filesystemEvents = 0;
    std::uint64_t tcpEvents = 0;
    std::uint64_t registryEvents = 0;
    std::uint64_t httpEvents = 0;
    std::uint64_t dnsEvents = 0;
};

}  // namespace da
