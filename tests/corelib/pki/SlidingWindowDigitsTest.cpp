#include "corelib/pki/eddsa/SlidingWindowDigits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{

using u128 = unsigned __int128;

// The digits of value (below 2^126) after the recoding, 128 of them.
std::vector<std::int8_t> recoded(u128 value)
{
    std::vector<std::int8_t> digits(128);
    for (int i = 0; i < 128; ++i)
        digits[i] = static_cast<std::int8_t>((value >> i) & 1);
    corelib::slidingWindowDigits(digits.data(), 128);
    return digits;
}

TEST(SlidingWindowDigits, KeepTheValueWithSmallOddDigits)
{
    std::vector<u128> values = {0, 1, 15, 16, 17, 31, 0x7F, 0xFFFF, (u128{1} << 125), (u128{1} << 126) - 1};
    std::mt19937_64 random(20261220);
    for (int i = 0; i < 200; ++i)
        values.push_back(((u128{random()} << 64) | random()) >> 2);
    for (const u128 value : values)
    {
        const std::vector<std::int8_t> digits = recoded(value);
        __int128 sum = 0;
        for (int i = 127; i >= 0; --i)
        {
            const int digit = digits[i];
            EXPECT_TRUE(digit == 0 || (digit % 2 != 0 && digit >= -15 && digit <= 15)) << i << ": " << digit;
            sum = sum * 2 + digit;
        }
        EXPECT_TRUE(sum == static_cast<__int128>(value)) << static_cast<std::uint64_t>(value);
    }
}

TEST(SlidingWindowDigits, NonZeroDigitsAreSpreadOut)
{
    // All ones: one window takes the lowest bits and the rest carries, far fewer additions than bits.
    const std::vector<std::int8_t> digits = recoded((u128{1} << 120) - 1);
    int nonZero = 0;
    for (const std::int8_t digit : digits)
        nonZero += digit != 0 ? 1 : 0;
    EXPECT_LE(nonZero, 3);
}

}  // namespace
