#pragma once

#include <concepts>
#include <cstdint>
#include <iterator>
#include <utility>

namespace rules
{

// One matched step of a sequence rule: its number (0 for the first step) and its time in 100 ns ticks.
struct MatchedSequenceStep
{
    std::int32_t step = 0;
    std::int64_t time = 0;
};

template <typename Iterator>
concept SequenceStepIterator = std::forward_iterator<Iterator> && requires(Iterator it)
{
    {
        it->step
        } -> std::convertible_to<std::int64_t>;
    {
        it->time
        } -> std::convertible_to<std::int64_t>;
};

// The next run of consecutively numbered steps that starts with step 0, stays within `window` ticks of
// its first step and holds exactly `stepCount` entries, as the half-open range [first, past-the-last);
// (end, end) when there is none. The cursor moves past every entry looked at, so the next call goes
// on where this one stopped. The collection's own order is kept; nothing is changed but the cursor.
// Whether `time` lies at most `window` ticks after `start` (or before it). Agent times may be extreme:
// a difference that does not fit in 64 bits is never taken as a small one.
inline bool withinSequenceWindow(std::int64_t start, std::int64_t time, std::int64_t window) noexcept
{
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(time, start, &difference))
        return time < start;
    return difference <= window;
}

template <SequenceStepIterator Iterator>
std::pair<Iterator, Iterator> findSequenceRun(Iterator& cursor, Iterator end, std::int32_t stepCount,
                                              std::int64_t window)
{
    while (cursor != end)
    {
        if (cursor->step != 0)
        {
            ++cursor;
            continue;
        }
        const Iterator first = cursor;
        const std::int64_t startTime = first->time;
        std::int64_t previousStep = first->step;
        std::int64_t count = 1;
        ++cursor;
        while (cursor != end && static_cast<std::int64_t>(cursor->step) == previousStep + 1 &&
               withinSequenceWindow(startTime, cursor->time, window))
        {
            previousStep = cursor->step;
            ++count;
            ++cursor;
        }
        if (count == stepCount)
            return {first, cursor};
    }
    return {end, end};
}

}  // namespace rules
