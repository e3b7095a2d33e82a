#pragma once

#include <cstdint>

namespace corelib
{

// Rewrites a scalar's digits, given as its bits from the lowest up (each 0 or 1), into signed
// sliding-window digits of the same value: each 0 or odd with magnitude at most 15, so that a double
// multiplication needs only the odd multiples up to 15 of its points. A carry can move past the
// scalar's top bit and is lost beyond the last digit, so the scalar must leave zero digits at the top.
void slidingWindowDigits(std::int8_t* digits, int count) noexcept;

}  // namespace corelib
