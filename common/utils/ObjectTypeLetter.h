#pragma once

#include <cstdint>

namespace utils
{

// The one-letter code that detection records carry for an antivirus scanner's object type: 'F' for
// files, 'P' for processes and memory, '<' for boot and system areas, 'Z' for archives, '2' for 255;
// any other code is returned unchanged.
std::int32_t objectTypeLetter(std::int32_t objectType) noexcept;

}  // namespace utils
