#pragma once

#include <ctime>
#include <optional>

#include "events/stored/EventFilter.h"

namespace da
{

// Events by time (UTC as stored). A date that is absent or unusable (all fields zero, or a field out of
// its calendar range) leaves its side open; with neither side the read is not limited in time.
class DateEventFilter : public EventFilter
{
public:
    DateEventFilter(std::optional<std::tm> from, std::optional<std::tm> to);

    void apply(EventFilterBuilder& builder) const override;

    const std::optional<std::tm>& from() const noexcept { return m_from; }
    const std::optional<std::tm>& to() const noexcept { return m_to; }

    static bool isUsable(const std::optional<std::tm>& date) noexcept;

private:
    std::optional<std::tm> m_from;
    std::optional<std::tm> m_to;
};

}  // namespace da
