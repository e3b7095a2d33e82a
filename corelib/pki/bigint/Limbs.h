#pragma once

#include <cstdint>

namespace corelib
{

// Routines over arrays of 64-bit limbs, least significant first.
std::uint64_t LimbsAdd(std::uint64_t* x, const std::uint64_t* y, std::uint32_t n) noexcept;
std::uint64_t LimbsSubtract(std::uint64_t* x, const std::uint64_t* y, std::uint32_t n) noexcept;
// out (na + nb limbs, zeroed by the caller) += a x b.
void LimbsMultiply(const std::uint64_t* a, std::uint32_t na, const std::uint64_t* b, std::uint32_t nb,
                   std::uint64_t* out) noexcept;
// out (2n limbs, zeroed by the caller) = a squared.
void LimbsSquare(const std::uint64_t* a, std::uint32_t n, std::uint64_t* out) noexcept;
// dst (n + 1 limbs) = src << s, 0 <= s < 64.
void LimbsShiftLeft(std::uint64_t* dst, const std::uint64_t* src, std::uint32_t n, unsigned s) noexcept;
// dst (n limbs) = src >> s, 0 <= s < 64.
void LimbsShiftRight(std::uint64_t* dst, const std::uint64_t* src, std::uint32_t n, unsigned s) noexcept;
// quotient (capacity limbs; none stored when 0) and remainder (divisorLimbs limbs) of dividend / divisor.
// False for a zero divisor, a quotient that does not fit its capacity or an allocation failure.
bool LimbsDivide(std::uint64_t* quotient, std::uint32_t quotientCapacity, std::uint64_t* remainder,
                 const std::uint64_t* dividend, std::uint32_t dividendLimbs, const std::uint64_t* divisor,
                 std::uint32_t divisorLimbs) noexcept;

}  // namespace corelib
