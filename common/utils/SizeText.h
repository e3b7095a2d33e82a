#pragma once

#include <cstdint>
#include <string>

namespace utils
{

// A byte count for people: "0B", "1023B", "1.5KB", "1023.9KB", "5120TB" (one decimal, truncated).
std::u16string formatByteSize(std::uint64_t bytes);

}  // namespace utils
