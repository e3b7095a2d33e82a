#pragma once

#include <string_view>

namespace utils
{

// The full build version, four numbers joined by '.'.
inline constexpr std::string_view kProductFullVersion = "3.2.6164.0";

// The version shown to users: the full version without its last component ("3.2.6164"), at most
// 10 characters.
std::string_view productVersion();

// The same rule over any version text; a text without '.' is kept whole (up to 10 characters).
std::string_view shortVersion(std::string_view fullVersion);

// "Korvan Sentivar".
std::string_view productDisplayName();

}  // namespace utils
