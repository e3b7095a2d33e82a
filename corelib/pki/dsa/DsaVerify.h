#pragma once

#include <cstdint>
#include <span>

namespace corelib
{

// How a DSA check ended.
enum class DsaVerifyResult
{
    Valid,
    Invalid,
    // r or s is 0 or not below q, or the key is unusable (an empty or even p, an empty q).
    OutOfRange,
    // An allocation or an arithmetic step failed.
    Failed,
};

// The DSA check (FIPS 186) of a digest against the public key (p, q, g, y) and the signature (r, s), all unsigned
// big-endian. A digest longer than q is cut to q's bit length, keeping its leftmost bits.
DsaVerifyResult dsaVerifyDigest(std::span<const std::uint8_t> p, std::span<const std::uint8_t> q,
                                std::span<const std::uint8_t> g, std::span<const std::uint8_t> y,
                                std::span<const std::uint8_t> digest, std::span<const std::uint8_t> r,
                                std::span<const std::uint8_t> s) noexcept;

}  // namespace corelib
