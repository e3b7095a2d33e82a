/*
 * Checks the 16-byte alarm identifier: time and number readable at its two ends, and between them
 * digest bytes compared with known results, for their fixed bits and for their dependence on the
 * hash.
 */
#include "rules/language/AlarmIdentifier.h"

#include <gtest/gtest.h>

#include <string>

#include "common/utils/HexText.h"

namespace
{

rules::AlarmHash countingHash()
{
    rules::AlarmHash hash{};
    for (std::size_t i = 0; i < hash.size(); ++i)
        hash[i] = static_cast<std::uint8_t>(i);
    return hash;
}

rules::AlarmHash allOnesHash()
{
    rules::AlarmHash hash{};
    hash.fill(0xFF);
    return hash;
}

// Expected identifiers computed with Python's hashlib and struct.
TEST(AlarmIdentifier, MatchesTheLayoutComputedIndependently)
{
    struct Case
    {
        std::int32_t number;
        std::int64_t time;
        std::optional<rules::AlarmHash> hash;
        std::int32_t value;
        std::string expected;
    };
    // Bytes 0 to 3 hold the time divided by 10'000'000, little-endian and cut toward zero:
    // -15'000'000 gives -1 (ffffffff), not -2. The number fills the last four bytes. The first two
    // rows differ only in time and share their middle bytes, so the time stays out of the digest.
    const Case cases[] = {
        {7, 15'000'000, std::nullopt, -1, "01000000d9be8524a5f5047d07000000"},
        {7, -15'000'000, std::nullopt, -1, "ffffffffd9be8524a5f5047d07000000"},
        {123456, 17'000'000'000'000'000, countingHash(), 42, "00f1536597718457b3f177b640e20100"},
        {-2, -19'999'999, allOnesHash(), 0, "ffffffff690c8b3bb0d6e9fdfeffffff"},
    };
    for (const auto& c : cases)
    {
        const auto id = rules::makeAlarmIdentifier(c.number, c.time, c.hash, c.value);
        EXPECT_EQ(utils::toHexString(id.data(), id.size(), true), c.expected) << c.expected;
        EXPECT_EQ(id, rules::makeAlarmIdentifier(c.number, c.time, c.hash, c.value));
    }
}

TEST(AlarmIdentifier, VersionAndVariantBitsWhateverTheDigest)
{
    for (std::int32_t value = 0; value < 256; ++value)
    {
        // A digest has these six bits right by chance once in 64, so 256 inputs show they are
        // forced.
        const auto id =
            rules::makeAlarmIdentifier(1, 0, value % 2 ? std::optional(countingHash()) : std::nullopt, value);
        EXPECT_EQ(id[6] & 0xF0, 0x80) << value;
        EXPECT_EQ(id[8] & 0xC0, 0x80) << value;
    }
}

TEST(AlarmIdentifier, TheHashTakesPartInTheDigest)
{
    EXPECT_NE(rules::makeAlarmIdentifier(1, 0, countingHash(), 5), rules::makeAlarmIdentifier(1, 0, std::nullopt, 5));
    // Both sides have a hash here, so its content must count, not just its presence.
    EXPECT_NE(rules::makeAlarmIdentifier(1, 0, countingHash(), 5), rules::makeAlarmIdentifier(1, 0, allOnesHash(), 5));
}

}  // namespace
