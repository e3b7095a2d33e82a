#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/vocabulary/rights/AccessRight.h"

namespace web
{

// The rights the server names itself. A console right id is 00000000-0000-0000-FFFF-NNNNNNNNNNNN with the
// family FFFF (7004 for the console's objects, 7022 for this product's features) and NNNN... written in
// hexadecimal digits as the console writes them: consoleRightId(0x7022, 0x39) is ...-7022-000000000039.
constexpr boost::uuids::uuid consoleRightId(std::uint16_t family, std::uint64_t number)
{
    boost::uuids::uuid id{};
    id.data[8] = static_cast<std::uint8_t>(family >> 8);
    id.data[9] = static_cast<std::uint8_t>(family & 0xff);
    for (int i = 0; i < 6; ++i)
        id.data[15 - i] = static_cast<std::uint8_t>((number >> (8 * i)) & 0xff);
    return id;
}

namespace rights
{
inline constexpr boost::uuids::uuid allGroup = consoleRightId(0x7001, 0x1);
inline constexpr boost::uuids::uuid groupsAndComputers = consoleRightId(0x7004, 0x0);
inline constexpr boost::uuids::uuid productUser = consoleRightId(0x7004, 0x43);
inline constexpr boost::uuids::uuid productAdministrator = consoleRightId(0x7004, 0x44);
inline constexpr boost::uuids::uuid productAccess = consoleRightId(0x7022, 0x30);
inline constexpr boost::uuids::uuid createManageRules = consoleRightId(0x7022, 0x18);
inline constexpr boost::uuids::uuid importExportRules = consoleRightId(0x7022, 0x20);
inline constexpr boost::uuids::uuid createManageExclusion = consoleRightId(0x7022, 0x22);
inline constexpr boost::uuids::uuid importExportExclusions = consoleRightId(0x7022, 0x24);
inline constexpr boost::uuids::uuid auditLog = consoleRightId(0x7022, 0x39);
inline constexpr boost::uuids::uuid changeServerSettings = consoleRightId(0x7022, 0x1);
inline constexpr boost::uuids::uuid createManageTasks = consoleRightId(0x7022, 0x26);
inline constexpr boost::uuids::uuid pauseResumeTasks = consoleRightId(0x7022, 0x27);
}  // namespace rights

// The console's rights translated into the fine-grained rights the routes check. level is the console's
// support for extended user access rights (0 to 3). Sorted by UUID and type rank, without equivalents.
std::vector<taliso::AccessRight> translateLegacyRights(int level, std::span<const taliso::AccessRight> rights);

// The UUIDs that the general translation table makes of one right, in order.
std::vector<boost::uuids::uuid> translateRight(const taliso::AccessRight& right);

// Whether a console user with these rights may use this server at all; the types play no part.
bool hasProductAccess(int level, std::span<const taliso::AccessRight> rights);

// The required rights, in their order, that no granted right covers (same UUID, a type of equal or higher
// rank).
std::vector<taliso::AccessRight> uncoveredRights(std::span<const taliso::AccessRight> granted,
                                                 std::span<const taliso::AccessRight> required);

// The rights that the console hands down from another right; the type plays no part.
bool isInheritedRight(const taliso::AccessRight& right);

// The right's display name, or its UUID's text when it has none.
std::string rightDisplayName(const taliso::AccessRight& right);

// "<display name>:<type name>".
std::string rightText(const taliso::AccessRight& right);

// "Read", "Write", "ReadOwn", "WriteOwn" or "Use"; empty for 0 and unknown types.
std::string_view accessTypeName(std::int32_t type) noexcept;

// The type of one of the names above, in any letter case. std::runtime_error "Wrong access type '...'".
std::int32_t parseAccessType(std::string_view text);

// The UUIDs joined by ", ", cut with "..." after the eleventh.
std::string uuidListText(std::span<const boost::uuids::uuid> uuids);

}  // namespace web
