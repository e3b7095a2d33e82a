#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace utils
{
class JsonObject;
}
namespace utils
{
class ISerializer;
}

namespace events
{

class IComputerGroupsLookup;

// A computer's groups (its own first, then the ancestors up to the root) and tags, as the agent
// control channel sends them to agents.
struct ComputerInfo
{
    std::vector<std::string> computerGroups;  // UTF-8
    std::vector<std::string> computerTags;    // UTF-8

    // Throws std::runtime_error("Could not find the group") for an unknown computer. Given tags are
    // taken as they are; otherwise the groups manager is asked.
    static ComputerInfo fromGroupsLookup(const IComputerGroupsLookup& groupsManager, std::int32_t computerId,
                                         std::optional<std::vector<std::string>> tags);
    // {"computerGroups": [...], "computerTags": [...]}; a missing member throws JsonParserError.
    static ComputerInfo fromJson(const utils::JsonObject& object);
    void toJson(utils::ISerializer& serializer) const;

    bool operator==(const ComputerInfo&) const = default;
};

}  // namespace events
