#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace agents
{

// One place where an agent saw a module: the volume's mount point number and the path on it (UTF-8).
struct ModuleFileLocation
{
    int mountPoint = 0;
    std::string path;
};

// A module's places per computer id, in the order the store returns them.
using ModuleLocations = std::vector<std::pair<unsigned, std::vector<ModuleFileLocation>>>;

struct ModuleHashes
{
    std::optional<std::array<std::uint8_t, 20>> sha1;
    std::optional<std::array<std::uint8_t, 32>> sha256;
};

// Where the modules the server knows were seen and what their hashes are: what a module download asks
// the computers for. A module nobody saw has no locations and one with no stored hash has empty hashes;
// a failure of the store throws.
class IModuleFileSource
{
public:
    virtual ~IModuleFileSource() = default;
    virtual ModuleLocations getModuleLocations(std::int64_t moduleId) = 0;
    virtual ModuleHashes getModuleHash(std::int64_t moduleId) = 0;
};

}  // namespace agents
