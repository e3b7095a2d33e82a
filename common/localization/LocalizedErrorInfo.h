#pragma once

#include <cstdint>

#include "common/localization/LocalizedString.h"

namespace utils
{

// An error found at a line of an imported text (rule import), with its localized message.
struct LocalizedErrorInfo
{
    std::uint64_t line = 0;
    LocalizedString message;
};

}  // namespace utils
