#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "events/stored/EventFilter.h"

namespace da
{

// The events that led to one alarm: its process's events on its computer up to the alarm's event (or,
// same-event-only, the alarm's event and that process's module-file events), the alarm's event when it
// is a process start of kind 40, and every event id of the union table. The union table's name must
// be a plain identifier.
class ProcessUpToAlarmIdEventFilter : public EventFilter
{
public:
    ProcessUpToAlarmIdEventFilter(std::int32_t alarmId, bool sameEventOnly,
                                  std::optional<std::string> unionTable = std::nullopt);

    void apply(EventFilterBuilder& builder) const override;

    std::int32_t alarmId() const noexcept { return m_alarmId; }
    bool sameEventOnly() const noexcept { return m_sameEventOnly; }
    const std::optional<std::string>& unionTable() const noexcept { return m_unionTable; }

private:
    std::int32_t m_alarmId;
    bool m_sameEventOnly;
    std::optional<std::string> m_unionTable;
};

}  // namespace da
