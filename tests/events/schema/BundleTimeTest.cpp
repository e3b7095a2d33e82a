/*
 * Checks the conversion of bundle times to ticks of 100 ns since 1970. The table drives
 * BundleTime::fromRecord through the forms a SetTimestampRecord can take: a timestamp message, a
 * value read as a file time since 1601, or a value read as seconds since 1970 when isnormal is
 * true. Each row also fixes the status, because a time that cannot be converted has to be told
 * from a real 0. The last test covers fromSeconds, which has wider limits than the value forms.
 */
#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "events/schema/BundleTime.h"
#include "proto/pbEvents/pbEvents.pb.h"

// The deprecated time fields are what older agents send; the tests write them on purpose.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace
{

using bundle::BundleTime;
using Status = bundle::TimeConversion::Status;

// One record and its expected conversion. An empty optional leaves the field unset, which differs
// from setting it to 0 or false.
struct TimeCase
{
    const char* name;
    // Seconds first, then nanoseconds.
    std::optional<std::pair<std::int64_t, std::int32_t>> timestamp;
    std::optional<std::int64_t> value;
    std::optional<bool> isnormal;
    Status status;
    // Must be 0 for every status other than Converted.
    std::int64_t ticks;
};

// kMax / 10'000'000 is 922'337'203'685 whole seconds and leaves room for 4'775'807 more ticks.
// With nanos of 999'999'999, which are 9'999'999 ticks, the sum no longer fits, though the seconds
// alone do.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Expected ticks computed with Python's calendar module: 2024-01-01 00:00 UTC is 1704067200 s, so
// 17040672000000000 ticks, or 133485408000000000 in 100-ns intervals since 1601.
const TimeCase kCases[] = {
    {"empty record holds no time", std::nullopt, std::nullopt, std::nullopt, Status::NoTime, 0},
    {"isnormal alone holds no time", std::nullopt, std::nullopt, true, Status::NoTime, 0},
    {"timestamp seconds and nanos", std::pair{1, 999}, std::nullopt, std::nullopt, Status::Converted, 10'000'009},
    {"timestamp wins over value", std::pair{1, 999}, 5, true, Status::Converted, 10'000'009},
    {"timestamp before 1970 is taken", std::pair{-1, 0}, std::nullopt, std::nullopt, Status::Converted, -10'000'000},
    {"negative nanos truncate toward zero", std::pair{0, -150}, std::nullopt, std::nullopt, Status::Converted, -1},
    {"timestamp seconds overflow", std::pair{kMax / 10'000'000 + 1, 0}, std::nullopt, std::nullopt, Status::Overflow,
     0},
    {"timestamp negative overflow", std::pair{kMin / 10'000'000 - 1, 0}, std::nullopt, std::nullopt, Status::Overflow,
     0},
    {"timestamp nanos push past the top", std::pair{kMax / 10'000'000, 999'999'999}, std::nullopt, std::nullopt,
     Status::Overflow, 0},
    {"largest timestamp that fits", std::pair{kMax / 10'000'000, 0}, std::nullopt, std::nullopt, Status::Converted,
     kMax / 10'000'000 * 10'000'000},
    {"file time at 1970", std::nullopt, 116'444'736'000'000'000, std::nullopt, Status::Converted, 0},
    {"file time at 1970 with isnormal false", std::nullopt, 116'444'736'000'000'000, false, Status::Converted, 0},
    {"file time one before 1970", std::nullopt, 116'444'735'999'999'999, std::nullopt, Status::OutOfRange, 0},
    {"file time 2024", std::nullopt, 133'485'408'000'000'000, std::nullopt, Status::Converted, 17'040'672'000'000'000},
    {"file time negative is huge unsigned", std::nullopt, -1, std::nullopt, Status::OutOfRange, 0},
    {"file time last tick of 3000", std::nullopt, 116'444'736'000'000'000 + 32'535'215'999 * 10'000'000 + 9'999'999,
     std::nullopt, Status::Converted, 32'535'215'999 * 10'000'000 + 9'999'999},
    {"file time first second of 3001", std::nullopt, 116'444'736'000'000'000 + 32'535'216'000 * 10'000'000,
     std::nullopt, Status::OutOfRange, 0},
    {"normal seconds 2024", std::nullopt, 1'704'067'200, true, Status::Converted, 17'040'672'000'000'000},
    {"normal seconds zero", std::nullopt, 0, true, Status::Converted, 0},
    {"normal seconds before 1970", std::nullopt, -1, true, Status::OutOfRange, 0},
    {"normal seconds last of 3000", std::nullopt, 32'535'215'999, true, Status::Converted, 32'535'215'999 * 10'000'000},
    {"normal seconds past 3000", std::nullopt, 32'535'216'000, true, Status::OutOfRange, 0},
    {"normal seconds that would wrap 64 bits", std::nullopt, kMax / 10, true, Status::OutOfRange, 0},
};

// The timestamp form is limited only by 64 bits and may lie before 1970. The value forms must fall
// between 1970 and the end of the year 3000, so kMax / 10 seconds is refused by range before a
// multiplication could wrap.
TEST(BundleTimeTest, ConvertsEveryFormOfSetTimestampRecord)
{
    for (const TimeCase& c : kCases)
    {
        pbEvents::SetTimestampRecord record;
        // Even calling mutable_timestamp would make the field present, so it is touched only when
        // the row asks for it.
        if (c.timestamp)
        {
            record.mutable_timestamp()->set_seconds(c.timestamp->first);
            record.mutable_timestamp()->set_nanos(c.timestamp->second);
        }
        if (c.value)
            record.set_value(*c.value);
        // With isnormal unset or false the value is a file time: 116'444'736'000'000'000 gives 0
        // ticks in both rows.
        if (c.isnormal)
            record.set_isnormal(*c.isnormal);
        const bundle::TimeConversion result = BundleTime::fromRecord(record);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.ticks, c.ticks) << c.name;
    }
}

TEST(BundleTimeTest, PlainSecondsRefuseOnlyWhatDoesNotFit)
{
    // Times before 1970 are accepted here, while a record with isnormal true and value -1 is out
    // of range.
    EXPECT_EQ(BundleTime::fromSeconds(-5), (bundle::TimeConversion{Status::Converted, -50'000'000}));
    EXPECT_EQ(BundleTime::fromSeconds(kMax / 10'000'000).status, Status::Converted);
    // One second above the largest that fits: 922'337'203'686 * 10'000'000 exceeds the 64-bit
    // maximum.
    EXPECT_EQ(BundleTime::fromSeconds(kMax / 10'000'000 + 1).status, Status::Overflow);
    EXPECT_EQ(BundleTime::fromSeconds(kMin).status, Status::Overflow);
}

}  // namespace
