#pragma once

#include <cstdint>

#include "corelib/pki/containers/ByteArray.h"

namespace corelib
{

// Standard base64 with padding; white space between the characters is skipped, anything else refused.
bool base64Decode(const char* text, std::uint64_t length, ByteArray& output) noexcept;

}  // namespace corelib
