#pragma once

#include <cstdint>
#include <optional>

#include "events/stored/EventFilter.h"

namespace da
{

// Events by id: above the lower id, or between the two ids (both included).
class IdEventFilter : public EventFilter
{
public:
    IdEventFilter(std::int64_t from, std::optional<std::int64_t> to = std::nullopt);

    void apply(EventFilterBuilder& builder) const override;
    // to - from with an upper id, else 0.
    std::uint64_t estimatedRows() const override;

    std::int64_t from() const noexcept { return m_from; }
    const std::optional<std::int64_t>& to() const noexcept { return m_to; }

private:
    std::int64_t m_from;
    std::optional<std::int64_t> m_to;
};

}  // namespace da
