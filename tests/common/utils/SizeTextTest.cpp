/*
 * Checks two formatters for display: byte counts with a unit, and hardware addresses as
 * dash-separated hex bytes. Both are table or literal comparisons without shared state.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "common/utils/MacAddressText.h"
#include "common/utils/SizeText.h"

TEST(SizeText, FormatByteSizeTruncatesToOneDecimal)
{
    constexpr std::uint64_t K = 1024;
    struct Case
    {
        std::uint64_t bytes;
        const char16_t* text;
    };
    // 1048575 bytes are 1023.99 KB and show as 1023.9KB, and a zero decimal is dropped. TB is the
    // largest unit, so bigger values keep growing in it. The last row equals 2^64 / 2^40, the
    // value UINT64_MAX takes once rounded to a double.
    const Case cases[] = {
        {0, u"0B"},
        {1, u"1B"},
        {1023, u"1023B"},
        {1024, u"1KB"},
        {1536, u"1.5KB"},
        {1048575, u"1023.9KB"},
        {1048576, u"1MB"},
        {2 * K * K + 1, u"2MB"},
        {K * K * K * 3 / 2, u"1.5GB"},
        {5 * K * K * K * K * K, u"5120TB"},
        {UINT64_MAX, u"16777216TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::formatByteSize(c.bytes), c.text) << c.bytes;
}

namespace
{

// The shape of the event model's record.
struct AddressRecord
{
    std::uint64_t value = 0;
    bool isEui64 = false;
};

}  // namespace

TEST(SizeText, FormatMacAddressTakesBytesFromTheLeastSignificant)
{
    EXPECT_EQ(utils::formatMacAddress(0x665544332211ULL, false), "11-22-33-44-55-66");
    // Without the EUI-64 flag the two upper bytes, 77 and 88, are ignored.
    EXPECT_EQ(utils::formatMacAddress(0x8877665544332211ULL, false), "11-22-33-44-55-66");
    EXPECT_EQ(utils::formatMacAddress(0x8877665544332211ULL, true), "11-22-33-44-55-66-77-88");
    EXPECT_EQ(utils::formatMacAddress(0x0a, false), "0A-00-00-00-00-00");
    EXPECT_EQ(utils::formatMacAddress(AddressRecord{0x8877665544332211ULL, true}), "11-22-33-44-55-66-77-88");
}
