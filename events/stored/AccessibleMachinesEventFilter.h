#pragma once

#include <cstdint>

#include "events/stored/EventFilter.h"

namespace da
{

// Events of the computers a background task may read (the table background_task_search_access).
class AccessibleMachinesEventFilter : public EventFilter
{
public:
    explicit AccessibleMachinesEventFilter(std::int32_t taskId);

    void apply(EventFilterBuilder& builder) const override;

    std::int32_t taskId() const noexcept { return m_taskId; }

private:
    std::int32_t m_taskId;
};

}  // namespace da
