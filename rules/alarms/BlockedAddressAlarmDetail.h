#pragma once

#include <string>
#include <string_view>

namespace rules
{

// What tells blocked-address alarms apart for flood prevention: "scheme://authority" of the blocked
// URL (user information and port kept, path and query dropped), at most 512 UTF-8 bytes; a URL that
// does not parse gives its own text, at most 512 UTF-16 units.
std::u16string blockedAddressAlarmDetail(std::u16string_view url);

}  // namespace rules
