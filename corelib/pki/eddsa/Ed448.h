#pragma once

#include <cstdint>

namespace corelib
{

// Pure Ed448 with an empty context: true when the 114-byte signature R || S is valid for the 57-byte public
// key over the message. An empty message, S not below the group order, a point that does not decode (stray
// bits in the last byte, y not below p, no square root, x = 0) and a failed cofactored equation are refused.
// Variable time: only public values pass through.
bool ed448VerifyDetached(const std::uint8_t* signature, const std::uint8_t* publicKey, const void* message,
                         std::uint64_t length) noexcept;

}  // namespace corelib
