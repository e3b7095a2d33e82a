/*
 * Holds what is recorded when a shadow copy is deleted. The constructor takes only process and
 * time, so whoever creates the event fills the public fields afterwards.
 */
#pragma once

#include "events/model/BaseEvent.h"

#include <string>

namespace events
{

// A volume shadow copy was deleted.
class VolumeShadowCopyDeleteEvent : public BaseEvent
{
public:
    VolumeShadowCopyDeleteEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    VolumeShadowCopyDeleteEvent(const VolumeShadowCopyDeleteEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The empty braces zero the id, so an unfilled event holds the nil UUID.
    boost::uuids::uuid shadowId{};
    std::u16string snapshotDeviceObject;
    std::u16string originalVolumeName;
    std::u16string originatingMachine;
    std::u16string serviceMachine;
    std::u16string providerName;
};

}  // namespace events
