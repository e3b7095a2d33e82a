#pragma once

#include <cstdint>
#include <span>

namespace corelib
{

// The smallest DSA key taken: below these sizes discrete logarithms are within public means, so a signature made
// with such a key proves nothing.
inline constexpr std::uint32_t kDsaMinimumPrimeBits = 1024;
inline constexpr std::uint32_t kDsaMinimumSubgroupBits = 160;

// How a DSA check ended.
enum class DsaVerifyResult
{
    Valid,
    Invalid,
    // r or s is 0 or not below q, or the key is unusable (p even or below the minimum size, q below its minimum).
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
