#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/vocabulary/rights/AccessRight.h"

class IReporting;

namespace application
{

// The access type's name as the console writes it; empty for none and unknown types.
std::string accessTypeName(std::int32_t accessType);

// The rights of `required` that no granted right covers: same identifier with an access type of equal or
// higher rank (Write above Use above every other type).
std::vector<taliso::AccessRight> missingRights(std::span<const taliso::AccessRight> granted,
                                               std::span<const taliso::AccessRight> required);

// Checks the console account's rights against the features in use and logs what it lacks: every missing
// right of each check at Debug, and the merged list, without the rights that do not matter to this server,
// at Error.
void validateConsolePermissions(IReporting& reporting, std::span<const taliso::AccessRight> granted, bool talisoUsers,
                                bool talisoGroups, bool talisoLogs);

}  // namespace application
