#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "events/stored/EventFilter.h"

namespace da
{

// The filters of one read, applied in ascending kind. Whoever adds filters sorts the set afterwards;
// filters of equal kind keep the order they were added in.
class EventFilterSet
{
public:
    using Filters = std::vector<std::shared_ptr<const EventFilter>>;

    EventFilterSet() = default;
    EventFilterSet(std::initializer_list<std::shared_ptr<const EventFilter>> filters);

    void add(std::shared_ptr<const EventFilter> filter);
    // Stable: filters of one kind keep their order.
    void sort();

    bool empty() const noexcept { return m_filters.empty(); }
    std::size_t size() const noexcept { return m_filters.size(); }
    bool hasKind(std::int32_t kind) const noexcept;
    // The largest row estimate of the set's filters; 0 when none can tell.
    std::uint64_t largestEstimate() const;

    Filters::const_iterator begin() const noexcept { return m_filters.begin(); }
    Filters::const_iterator end() const noexcept { return m_filters.end(); }
    const Filters& filters() const noexcept { return m_filters; }

private:
    Filters m_filters;
};

}  // namespace da
