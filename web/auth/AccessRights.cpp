#include "web/auth/AccessRights.h"

#include <array>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include <boost/functional/hash.hpp>
#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/rights/AccessRightTranslation.h"

namespace web::access_rights_detail
{

struct DisplayName
{
    const char* uuid;
    const char* name;
};

// The names the logs show for the rights, and for the built-in groups that the rights dumps mention.
constexpr DisplayName kDisplayNames[] = {
    {"00000000-0000-0000-7001-000000000001", "All group"},
    {"00000000-0000-0000-7001-000000000002", "Lost & Found group"},
    {"0ca0614c-f6d2-4948-b79c-597f9d8e4549", "Unmanaged group"},
    {"00000000-0000-0000-7021-000000000000", "All User groups"},
    {"00000000-0000-0000-7004-000000000000", "Groups & Computers"},
    {"00000000-0000-0000-7004-000000000003", "Native Users"},
    {"00000000-0000-0000-7004-000000000002", "Domain Groups"},
    {"00000000-0000-0000-7004-000000000043", "Sentivar User"},
    {"00000000-0000-0000-7004-000000000044", "Sentivar Administrator"},
    {"00000000-0000-0000-7004-000000000014", "Certificates"},
    {"00000000-0000-0000-7004-000000000018", "Client Tasks"},
    {"00000000-0000-0000-7004-000000000042", "Client Trigger* (inherited from Client Task)"},
    {"00000000-0000-0000-7004-000000002035", "Client Tasks/Shutdown computer"},
    {"00000000-0000-0000-7004-000000004035",
     "Client Trigger/Shutdown computer* (inherited from Client Tasks/Shutdown computer)"},
    {"00000000-0000-0000-7004-000000002002", "Client Tasks/On-Demand Scan"},
    {"00000000-0000-0000-7004-000000004002",
     "Client Trigger/On-Demand Scan* (inherited from Client Tasks/On-Demand Scan)"},
    {"00000000-0000-0000-7004-000000002008", "Client Tasks/Probelog Log Request"},
    {"00000000-0000-0000-7004-000000004008",
     "Client Trigger/Probelog Log Request* (inherited from Client Tasks/Probelog Log Request)"},
    {"00000000-0000-0000-7004-000000002009", "Client Task/Run command"},
    {"00000000-0000-0000-7004-000000004009", "Client Trigger/Run command* (inherited from Client Tasks/Run command)"},
    {"00000000-0000-0000-7004-000000002043", "Client Task/Isolate computer from network"},
    {"00000000-0000-0000-7004-000000004043",
     "Client Trigger/Isolate computer from network* (inherited from Client Task/Isolate computer from network)"},
    {"00000000-0000-0000-7004-000000002044", "Client Task/End computer isolation from network"},
    {"00000000-0000-0000-7004-000000004044", "Client Trigger/End computer isolation from network* (inherited from "
                                             "Client Task/End computer isolation from network)"},
    {"00000000-0000-0000-7004-000000002039", "Client Task/Submit file to Dyvault"},
    {"00000000-0000-0000-7004-000000002049", "Client Task/Log out user"},
    {"00000000-0000-0000-7004-000000000017", "Server Tasks & Triggers"},
    {"00000000-0000-0000-7004-000000000041", "Server Tasks & Triggers* (inherited from Server Tasks & Triggers)"},
    {"00000000-0000-0000-7004-000000001013", "Server Tasks & Triggers/User Synchronization"},
    {"00000000-0000-0000-7004-000000003013",
     "Server Tasks & Triggers/User Synchronization* (inherited from Server Tasks & Triggers/User Synchronization)"},
    {"00000000-0000-0000-7022-000000000001", "Change Server Settings"},
    {"00000000-0000-0000-7022-000000000002", "Edit Notes"},
    {"00000000-0000-0000-7022-000000000003", "Edit Tags"},
    {"00000000-0000-0000-7022-000000000006", "Block Module"},
    {"00000000-0000-0000-7022-000000000007", "Clean Module"},
    {"00000000-0000-0000-7022-000000000008", "Kill Process"},
    {"00000000-0000-0000-7022-000000000010", "Resolve Detection"},
    {"00000000-0000-0000-7022-000000000011", "Change Detection Priority"},
    {"00000000-0000-0000-7022-000000000004", "Incident Management"},
    {"00000000-0000-0000-7022-000000000013", "Module/Mark as Safe/Unsafe"},
    {"00000000-0000-0000-7022-000000000014", "Module/Mark as Inspected"},
    {"00000000-0000-0000-7022-000000000016", "Scripts/Mark as Safe/Unsafe"},
    {"00000000-0000-0000-7022-000000000018", "Create & Manage Rules"},
    {"00000000-0000-0000-7022-000000000019", "Enable/Disable Rules"},
    {"00000000-0000-0000-7022-000000000020", "Import (R)/Export(W) Rules"},
    {"00000000-0000-0000-7022-000000000022", "Create & Manage Exclusion"},
    {"00000000-0000-0000-7022-000000000023", "Enable/Disable Exclusions"},
    {"00000000-0000-0000-7022-000000000024", "Import (R)/Export(W) Exclusions"},
    {"00000000-0000-0000-7022-000000000026", "Create & Manage Tasks"},
    {"00000000-0000-0000-7022-000000000027", "Pause/Resume Tasks"},
    {"00000000-0000-0000-7022-000000000028", "Download Executable File"},
    {"00000000-0000-0000-7022-000000000029", "Download Scripts"},
    {"ffffffff-ffff-ffff-7022-000000000000", "Download Management* (internal)"},
    {"00000000-0000-0000-7022-000000000030", "Access to Korvan Sentivar Server"},
    {"00000000-0000-0000-7022-000000000031", "Create & Edit Incidents"},
    {"00000000-0000-0000-7022-000000000032", "Add Objects to Incidents"},
    {"00000000-0000-0000-7022-000000000033", "Assign Incidents"},
    {"00000000-0000-0000-7022-000000000034", "Change Incident Status"},
    {"00000000-0000-0000-7022-000000000036", "Questions"},
    {"00000000-0000-0000-7022-000000000037", "Resolve Questions/Notifications"},
    {"00000000-0000-0000-7022-000000000038", "Download Data"},
    {"00000000-0000-0000-7022-000000000039", "Audit Log"},
    {"00000000-0000-0000-7022-000000000040", "Remote Shell Access"},
    {"ffffffff-ffff-ffff-7022-000000000001", "Database Migration* (internal)"},
};

struct UuidHash
{
    std::size_t operator()(const boost::uuids::uuid& id) const noexcept
    {
        return boost::hash_range(id.begin(), id.end());
    }
};

const std::unordered_map<boost::uuids::uuid, std::string, UuidHash>& displayNames()
{
    static const auto table = [] {
        std::unordered_map<boost::uuids::uuid, std::string, UuidHash> map;
        for (const auto& entry : kDisplayNames)
            map.emplace(utils::parseUuid(entry.uuid), entry.name);
        return map;
    }();
    return table;
}

constexpr std::array<boost::uuids::uuid, 9> kInheritedRights = {
    consoleRightId(0x7004, 0x42),   consoleRightId(0x7004, 0x4002), consoleRightId(0x7004, 0x4035),
    consoleRightId(0x7004, 0x4008), consoleRightId(0x7004, 0x4009), consoleRightId(0x7004, 0x4043),
    consoleRightId(0x7004, 0x4044), consoleRightId(0x7004, 0x41),   consoleRightId(0x7004, 0x3013),
};

constexpr std::array<std::string_view, 6> kTypeNames = {"", "Read", "Write", "ReadOwn", "WriteOwn", "Use"};

// A log line names at most this many UUIDs.
constexpr std::size_t kListedUuids = 11;

}  // namespace web::access_rights_detail

namespace web
{

std::vector<taliso::AccessRight> translateLegacyRights(int level, std::span<const taliso::AccessRight> rights)
{
    return utils::translateUserRights(rights, level);
}

std::vector<boost::uuids::uuid> translateRight(const taliso::AccessRight& right)
{
    std::vector<boost::uuids::uuid> result;
    for (const auto& translated : utils::translateRight(right))
        result.push_back(translated.id);
    return result;
}

bool hasProductAccess(int level, std::span<const taliso::AccessRight> rights)
{
    const auto isProductRole = [](const taliso::AccessRight& right) {
        return right.id == rights::productUser || right.id == rights::productAdministrator;
    };
    for (const auto& right : rights)
    {
        switch (level)
        {
        case 0:
            if (isProductRole(right))
                return true;
            break;
        case 1:
            // Consoles of this level know the feature rights up to "Download Scripts" but not the product's
            // own access right: any of them admits the user.
            if (isProductRole(right) ||
                (consoleRightId(0x7022, 0x0) < right.id && !(consoleRightId(0x7022, 0x29) < right.id)))
                return true;
            break;
        case 2:
        case 3:
            if (isProductRole(right) || right.id == rights::productAccess)
                return true;
            break;
        default:
            return false;
        }
    }
    return false;
}

std::vector<taliso::AccessRight> uncoveredRights(std::span<const taliso::AccessRight> granted,
                                                 std::span<const taliso::AccessRight> required)
{
    std::vector<taliso::AccessRight> uncovered;
    for (const auto& need : required)
    {
        bool covered = false;
        for (const auto& held : granted)
            covered = covered || (held.id == need.id &&
                                  taliso::accessTypeRank(held.accessType) >= taliso::accessTypeRank(need.accessType));
        if (!covered)
            uncovered.push_back(need);
    }
    return uncovered;
}

bool isInheritedRight(const taliso::AccessRight& right)
{
    for (const auto& id : access_rights_detail::kInheritedRights)
        if (id == right.id)
            return true;
    return false;
}

std::string rightDisplayName(const taliso::AccessRight& right)
{
    const auto& names = access_rights_detail::displayNames();
    const auto found = names.find(right.id);
    return found == names.end() ? utils::toUuidString(right.id) : found->second;
}

std::string rightText(const taliso::AccessRight& right)
{
    return fmt::format("{}:{}", rightDisplayName(right), accessTypeName(right.accessType));
}

std::string_view accessTypeName(std::int32_t type) noexcept
{
    if (type < 0 || static_cast<std::size_t>(type) >= access_rights_detail::kTypeNames.size())
        return {};
    return access_rights_detail::kTypeNames[static_cast<std::size_t>(type)];
}

std::int32_t parseAccessType(std::string_view text)
{
    for (std::size_t type = 1; type < access_rights_detail::kTypeNames.size(); ++type)
        if (utils::equalsIgnoringAsciiCase(text, access_rights_detail::kTypeNames[type]))
            return static_cast<std::int32_t>(type);
    throw std::runtime_error(fmt::format("Wrong access type '{}'", text));
}

std::string uuidListText(std::span<const boost::uuids::uuid> uuids)
{
    std::string text;
    std::size_t listed = 0;
    for (const auto& id : uuids)
    {
        if (listed > 0)
            text += ", ";
        text += utils::toUuidString(id);
        // The cut marks the eleventh even when nothing follows it.
        if (++listed == access_rights_detail::kListedUuids)
        {
            text += "...";
            break;
        }
    }
    return text;
}

}  // namespace web
