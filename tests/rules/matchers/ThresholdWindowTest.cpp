/*
 * Checks the search for threshold windows on plain vectors, without a database. The search moves a
 * cursor forward and returns a half-open range of hits that starts at some hit, spans at most the
 * interval, holds at least the count and is accepted by a predicate. The tests cover odd stored
 * values and what happens to the window when the predicate refuses it.
 */
#include "rules/matchers/ThresholdWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace
{

// The search works on any hit type with a time, so this holds nothing else.
struct TimedHit
{
    std::int64_t time = 0;
};

using Windows = std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>>;

// Every window the search hands out, as pairs of positions, with a predicate that takes every window.
Windows allWindows(const std::vector<TimedHit>& hits, std::uint32_t count, std::int64_t interval)
{
    Windows windows;
    auto cursor = hits.begin();
    for (;;)
    {
        const auto [first, past] =
            vqr::threshold::findThresholdWindow(cursor, hits.end(), count, interval, [](auto, auto) { return true; });
        // An empty range means that no window is left, and the cursor must then be at the end.
        if (first == past)
        {
            EXPECT_EQ(cursor, hits.end());
            return windows;
        }
        windows.emplace_back(first - hits.begin(), past - hits.begin());
    }
}

TEST(ThresholdWindowTest, StoredValuesOutsideTheRulesReadersRangeNeverMatchWrongly)
{
    constexpr std::int64_t maxTime = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t minTime = std::numeric_limits<std::int64_t>::min();
    struct Case
    {
        const char* name;
        std::vector<TimedHit> hits;
        std::uint32_t count;
        std::int64_t interval;
        Windows expected;
    };
    // With a count of 0, the hits at 0 and 100 are over 10 apart, so each forms a window of one.
    // For the extreme times, a plain subtraction would wrap to -1 and wrongly put both hits in one
    // window.
    const std::vector<Case> cases{
        {"a negative interval holds no hit", {{0}, {0}, {0}}, 1, -1, {}},
        {"a count of 0 takes every window", {{0}, {100}}, 0, 10, {{0, 1}, {1, 2}}},
        {"times far apart do not overflow into one window", {{minTime}, {maxTime}}, 2, 10, {}},
        {"no hits", {}, 1, 10, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(allWindows(c.hits, c.count, c.interval), c.expected);
    }
}

TEST(ThresholdWindowTest, ARefusedWindowMovesTheStartNotTheEnd)
{
    // Hits 0, 1 and 2 lie within one interval; the predicate refuses every window that starts at hit 0.
    const std::vector<TimedHit> hits{{0}, {1}, {2}, {50}};
    std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> asked;
    auto cursor = hits.begin();
    // Records each window offered and refuses those that start at hit 0, so the start has to move
    // on to hit 1.
    const auto [first, past] = vqr::threshold::findThresholdWindow(cursor, hits.end(), 2, 10, [&](auto from, auto to) {
        asked.emplace_back(from - hits.begin(), to - hits.begin());
        return from != hits.begin();
    });
    EXPECT_EQ(asked, (Windows{{0, 3}, {1, 3}}));
    EXPECT_EQ(first - hits.begin(), 1);
    EXPECT_EQ(past - hits.begin(), 3);
    // The cursor stops just past the accepted window, so the hit at 50 is still there for the next
    // call.
    EXPECT_EQ(cursor - hits.begin(), 3);
}

}  // namespace
