#pragma once

#include "events/model/BaseEvent.h"

namespace events
{

// A new alarm of a threshold rule joins an incident that its group already has.
class AttachAlarmsToIncidentEvent : public BaseEvent
{
public:
    explicit AttachAlarmsToIncidentEvent(utils::TimePoint timestamp);
    AttachAlarmsToIncidentEvent(const AttachAlarmsToIncidentEvent&) = default;

    VQ_EVENT_OPERATIONS;

    std::int32_t incidentId = 0;
    std::int32_t alarmId = 0;
};

}  // namespace events
