#pragma once

#include <cstdint>

#include "events/stored/EventFilter.h"

namespace da
{

// One page of the selected events, by event id: order 0 ascending, 1 descending, other values none.
class RangeEventFilter : public EventFilter
{
public:
    static constexpr std::uint32_t kAscending = 0;
    static constexpr std::uint32_t kDescending = 1;

    RangeEventFilter(std::uint64_t offset, std::uint64_t count, std::uint32_t order);

    void apply(EventFilterBuilder& builder) const override;
    // The count.
    std::uint64_t estimatedRows() const override;

    std::uint64_t offset() const noexcept { return m_offset; }
    std::uint64_t count() const noexcept { return m_count; }
    std::uint32_t order() const noexcept { return m_order; }

private:
    std::uint64_t m_offset;
    std::uint64_t m_count;
    std::uint32_t m_order;
};

}  // namespace da
