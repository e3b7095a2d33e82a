#pragma once

#include "events/model/PrefixedPath.h"

#include <cstdint>
#include <string_view>

namespace events
{

// A path of the given location kind from two stored UTF-8 parts, joined. Paths of up to 589 UTF-16
// units are assembled on the stack; longer ones and invalid text take the general way, where a part
// that is not UTF-8 counts as empty. Never fails.
PrefixedPath prefixedPathFromUtf8Parts(std::uint32_t kind, std::string_view first, std::string_view second);

}  // namespace events
