#pragma once

#include <concepts>
#include <cstdint>
#include <iterator>
#include <utility>

#include "rules/matchers/SequenceStepRun.h"

namespace vqr::threshold
{

// The next window of hits, in time order from the cursor, that holds at least `count` hits within
// `interval` ticks of its first hit (a hit exactly one interval after the first is inside) and that
// `accepts` takes, as [first, past-the-last); (end, end) when there is none. The window takes every
// hit within the interval of its first, not only `count` of them. The cursor moves past the window
// found, or to the end.
template <std::forward_iterator Iterator, typename Accepts>
requires std::predicate<Accepts&, Iterator, Iterator> std::pair<Iterator, Iterator>
findThresholdWindow(Iterator& cursor, Iterator end, std::uint32_t count, std::int64_t interval, Accepts&& accepts)
{
    Iterator start = cursor;
    Iterator past = cursor;
    std::uint64_t size = 0;
    while (start != end)
    {
        while (past != end && rules::withinSequenceWindow(start->time, past->time, interval))
        {
            ++past;
            ++size;
        }
        if (past == start)
        {
            // Only a negative interval leaves a hit outside its own window: such a key never matches.
            ++start;
            ++past;
            continue;
        }
        if (size >= count && accepts(start, past))
        {
            cursor = past;
            return {start, past};
        }
        if (past == end)
            break;
        ++start;
        --size;
    }
    cursor = end;
    return {end, end};
}

}  // namespace vqr::threshold
