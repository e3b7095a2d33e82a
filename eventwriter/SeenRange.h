#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace eventwriter
{

// The first and last sighting of something (in the module statistics: a module), with the object
// reported with the earliest sighting. Times are 100 ns ticks. An absent optional means not seen yet.
template <typename Object>
struct SeenRange
{
    std::shared_ptr<Object> object;
    std::int64_t first = 0;
    std::int64_t last = 0;

    // Merges one sighting into range. A strictly earlier first time takes over the given object, or
    // clears it when none is given; otherwise a range without object takes the given one.
    static void add(std::optional<SeenRange>& range, std::int64_t first, std::int64_t last,
                    std::shared_ptr<Object> object)
    {
        if (!range)
        {
            range = SeenRange{std::move(object), first, last};
            return;
        }
        if (first < range->first)
        {
            range->first = first;
            range->object = std::move(object);
        }
        else if (!range->object && object)
        {
            range->object = std::move(object);
        }
        range->last = std::max(range->last, last);
    }
};

}  // namespace eventwriter
