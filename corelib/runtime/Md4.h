#pragma once

#include <cstddef>
#include <cstdint>

namespace corelib
{

// MD4 of RFC 1320. It survives only as the NT password hash of NTLM, which OpenSSL 3 keeps in its legacy
// provider; nothing else should use it.
void md4Digest(const void* data, std::size_t length, std::uint8_t digest[16]) noexcept;

}  // namespace corelib
