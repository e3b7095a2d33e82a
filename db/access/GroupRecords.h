#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/MachineKey.h"
#include "common/utils/TypedUuid.h"

namespace da
{

// The identity of a computer or group: its name and UUID, with the equality and hash of a machine key.
using NodeInfo = utils::MachineKey;

// How a new computer became known to the server.
enum class EClientConnectionInfo : std::int32_t
{
    NotConnected = 0,
    EventsUpload = 1,
    StatusCheck = 2,
};

}  // namespace da

namespace da
{

using NodeUuid = utils::uuidtags::TypedUuid<utils::uuidtags::NodeTag>;

// The UUID of the root group "All", the same in every database.
inline constexpr boost::uuids::uuid rootGroupUuid = {{0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x01, 0, 0, 0, 0, 0, 0x01}};

// One stored group or computer.
struct GroupInfo
{
    std::int32_t id = 0;
    std::string name;  // UTF-8; the group's name or the computer's fully qualified name
    boost::uuids::uuid uuid{};
    bool isComputer = false;
    std::int32_t locationType = 0;
    NodeUuid tenantUuid;
};

struct GroupInfoAndParentId : GroupInfo
{
    std::optional<std::int32_t> parentId;
};

// Every stored group and computer, and the id of the root group among them.
struct Groups
{
    std::vector<GroupInfoAndParentId> groups;
    std::int32_t rootGroupId = 0;
};

// A node as newGroup stored it, or found it stored: its id, its stored name, and whether a computer's row
// was made for it.
struct NewGroup
{
    std::int32_t id = 0;
    std::string name;
    bool computerCreated = false;
};

// When a computer last connected and last had its status checked; a time that is not stored has fields out
// of their calendar ranges.
struct MachineContactTimes
{
    std::tm lastConnected{};
    std::tm lastStatusCheck{};
};

// The stored data of one computer, as the groups model caches it.
struct GroupMachineInfo
{
    // Not read from the database; filled by callers that know them.
    std::optional<std::int32_t> first;
    std::optional<std::int32_t> second;
    std::optional<std::int32_t> third;
    std::string osVersion;
    // In the rules' numbering: 0 Windows, 1 OSX, 2 Linux, 3 any (also when the database has none).
    std::int32_t osFamily = 3;
    std::int32_t osArchitecture = 0;
    bool supportsNetworkIsolation = false;

    bool operator==(const GroupMachineInfo&) const = default;
};

}  // namespace da
