#pragma once

#include <optional>
#include <string_view>

namespace utils
{

// Reads a rule value of the remote-session kind property: the one name "RDP", in any letter case,
// is 0; anything else has no value.
std::optional<int> parseRdpKind(std::u16string_view text);

}  // namespace utils
