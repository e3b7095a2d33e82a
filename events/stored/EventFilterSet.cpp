/*
 * Holds shared filters and orders them by kind, which fixes the order in which they add to a
 * query. The constructor sorts by itself, while add leaves the new filter at the end until sort is
 * called.
 */
#include "events/stored/EventFilterSet.h"

#include <algorithm>
#include <utility>

namespace da
{

EventFilterSet::EventFilterSet(std::initializer_list<std::shared_ptr<const EventFilter>> filters)
{
    for (const auto& filter : filters)
        add(filter);
    sort();
}

void EventFilterSet::add(std::shared_ptr<const EventFilter> filter)
{
    // Null filters are dropped here, so the other methods can dereference each element unchecked.
    if (filter)
        m_filters.push_back(std::move(filter));
}

void EventFilterSet::sort()
{
    std::stable_sort(m_filters.begin(), m_filters.end(),
                     [](const auto& a, const auto& b) { return a->kind() < b->kind(); });
}

bool EventFilterSet::hasKind(std::int32_t kind) const noexcept
{
    return std::any_of(m_filters.begin(), m_filters.end(), [kind](const auto& f) { return f->kind() == kind; });
}

std::uint64_t EventFilterSet::largestEstimate() const
{
    std::uint64_t largest = 0;
    for (const auto& filter : m_filters)
        largest = std::max(largest, filter->estimatedRows());
    return largest;
}

}  // namespace da
