/*
 * Checks the search that finds consecutive steps 0, 1, 2 and so on within a time window, without a
 * database. The search takes a cursor by reference and moves it forward, so repeated calls walk
 * through a collection until the end is returned. The tests cover window limits, gaps and repeats,
 * extreme times, and a collection without random access.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <list>
#include <utility>
#include <vector>

#include "rules/matchers/SequenceStepRun.h"

namespace
{

using rules::MatchedSequenceStep;
constexpr std::int64_t kSecond = 10'000'000;

// Every run the search hands out, as pairs of positions, until it answers (end, end).
std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> allRuns(const std::vector<MatchedSequenceStep>& steps,
                                                               std::int32_t count, std::int64_t window)
{
    std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> runs;
    auto cursor = steps.begin();
    for (;;)
    {
        // Each call resumes where the previous one left the cursor. A run is half open, so {0, 3}
        // covers positions 0, 1 and 2.
        const auto [first, last] = rules::findSequenceRun(cursor, steps.end(), count, window);
        if (first == steps.end())
        {
            EXPECT_EQ(last, steps.end());
            EXPECT_EQ(cursor, steps.end());
            return runs;
        }
        runs.emplace_back(first - steps.begin(), last - steps.begin());
    }
}

using Runs = std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>>;

TEST(SequenceStepRunTest, RunsWithinTheWindow)
{
    // The window counts from the first step, not from the previous one: with 9 seconds, the step
    // at 10 is refused although it lies only 5 after its neighbour.
    const std::vector<MatchedSequenceStep> steps{{0, 0}, {1, 5 * kSecond}, {2, 10 * kSecond}};
    EXPECT_EQ(allRuns(steps, 3, 10 * kSecond), (Runs{{0, 3}}));  // a difference of exactly w joins
    EXPECT_EQ(allRuns(steps, 3, 9 * kSecond), Runs{});           // run stops after step 1
    EXPECT_EQ(allRuns(steps, 2, 9 * kSecond), (Runs{{0, 2}}));
}

TEST(SequenceStepRunTest, GapsRepeatsAndEmptyCollections)
{
    EXPECT_EQ(allRuns({{0, 0}, {2, 1}, {0, 2}}, 1, kSecond), (Runs{{0, 1}, {2, 3}}));
    // A repeated step 0 restarts the run, so it begins at position 1.
    EXPECT_EQ(allRuns({{0, 0}, {0, 1}, {1, 2}}, 2, kSecond), (Runs{{1, 3}}));
    // With a count of 1, a step 0 directly after another gives no second run, whereas in the first
    // check above a step 2 lies between them and both count.
    EXPECT_EQ(allRuns({{0, 0}, {0, 1}, {1, 2}}, 1, kSecond), (Runs{{0, 1}}));
    EXPECT_EQ(allRuns({}, 1, kSecond), Runs{});
    // A run can only begin at step 0, so neighbouring steps 1 and 2 give nothing.
    EXPECT_EQ(allRuns({{1, 0}, {2, 1}}, 2, kSecond), Runs{});
    // Later runs after earlier complete ones; a step out of order breaks the run it would extend.
    EXPECT_EQ(allRuns({{0, 0}, {1, 1}, {0, 2}, {1, 3}, {1, 4}, {0, 5}, {2, 6}}, 2, kSecond), (Runs{{0, 2}, {2, 4}}));
}

TEST(SequenceStepRunTest, ExtremeTimesNeverOverflowIntoTheWindow)
{
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    // In 64 bits this difference would wrap to -1 and look as if it were inside the window.
    EXPECT_EQ(allRuns({{0, lowest}, {1, highest}}, 2, kSecond), Runs{});
    EXPECT_EQ(allRuns({{0, highest}, {1, lowest}}, 2, kSecond), (Runs{{0, 2}}));  // earlier times join
    // The distance is highest + 10, just over the window. In the next check it is highest - 5 and
    // fits.
    EXPECT_EQ(allRuns({{0, -20}, {1, highest - 10}}, 2, highest), Runs{});  // the true difference exceeds any window
    EXPECT_EQ(allRuns({{0, -5}, {1, highest - 10}}, 2, highest), (Runs{{0, 2}}));
}

TEST(SequenceStepRunTest, WorksOnTheMatchersOwnOrderedCollections)
{
    // A list has no iterator arithmetic, so the search must manage with stepping. The leading step
    // 1 is skipped, and the run from 10 to 30 fills the window of 20 exactly.
    const std::list<MatchedSequenceStep> steps{{1, 0}, {0, 10}, {1, 20}, {2, 30}};
    auto cursor = steps.begin();
    const auto [first, last] = rules::findSequenceRun(cursor, steps.end(), 3, 20);
    ASSERT_NE(first, steps.end());
    EXPECT_EQ(first->time, 10);
    EXPECT_EQ(last, steps.end());
    EXPECT_EQ(cursor, steps.end());
}

}  // namespace
