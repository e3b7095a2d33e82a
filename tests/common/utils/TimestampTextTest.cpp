/*
 * Checks formatTimestamp: how a tick count becomes text through a pattern, with optional
 * milliseconds and optional local time. Expected texts are built around one fixed second, kBase,
 * and a scoped time zone makes the local result independent of the machine.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/utils/TimestampText.h"
#include "support/ScopedTimeZone.h"

using utils::Ticks;
using utils::TimePoint;

namespace
{

// 2024-01-02 03:04:12 UTC (Python: datetime(2024,1,2,3,4,12,tzinfo=timezone.utc).timestamp()).
constexpr std::int64_t kBase = 1704164652LL * 10'000'000;

}  // namespace

TEST(TimestampText, FormatsWithPatternAndRoundedMilliseconds)
{
    struct Case
    {
        std::int64_t ticks;
        bool ms;
        const char* text;
    };
    // A tick is 100 ns, so 3456789 ticks are 345.6789 ms and round to 346. With 9995000 ticks the
    // 999.5 ms round to 1000, which must carry into the seconds instead of printing four digits.
    // Without milliseconds the fraction is cut off.
    const Case cases[] = {
        {kBase + 3'456'789, true, "2024-01-02 03:04:12.346"},
        {kBase + 3'456'789, false, "2024-01-02 03:04:12"},
        {kBase + 50'000, true, "2024-01-02 03:04:12.005"},
        {kBase + 25'000, true, "2024-01-02 03:04:12.002"},  // 2.5 ms: ties go to even
        {kBase + 35'000, true, "2024-01-02 03:04:12.004"},  // 3.5 ms: ties go to even
        {kBase + 25'001, true, "2024-01-02 03:04:12.003"},
        {kBase + 9'995'000, true, "2024-01-02 03:04:13.000"},  // rounds into the next second
        {kBase, true, "2024-01-02 03:04:12.000"},
        {-5'000'000, true, "1969-12-31 23:59:59.500"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::formatTimestamp(TimePoint(Ticks(c.ticks)), "{:%Y-%m-%d %H:%M:%S}", c.ms, false), c.text);
    EXPECT_EQ(utils::formatTimestamp(TimePoint(Ticks(kBase)), "[{:%H}]", false, false), "[03]");
    // A pattern that cannot be applied yields empty text; an exception would fail the test.
    EXPECT_EQ(utils::formatTimestamp(TimePoint(Ticks(kBase)), "{:%Q}", false, false), "");
}

TEST(TimestampText, LocalTimeUsesTheZone)
{
    const vqtest::ScopedTimeZone zone(vqtest::ScopedTimeZone::kIndia);
    // The last argument selects local time: 03:04:12 UTC plus 5:30 is 08:34:12.
    EXPECT_EQ(utils::formatTimestamp(TimePoint(Ticks(kBase)), "{:%Y-%m-%d %H:%M:%S}", false, true),
              "2024-01-02 08:34:12");
}
