#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/BaseEvent.h"
#include "events/model/FileTarget.h"

#include <string>
#include <string_view>

namespace events
{

// A Windows service was installed (activityType 0 "Install") or started (1 "Start").
class WinServicesActivityEvent : public BaseEvent
{
public:
    WinServicesActivityEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t activityType,
                             std::u16string serviceName, std::int32_t serviceType, std::int32_t serviceLoadType,
                             FileTarget modulePath, utils::UniqueModuleIdentifier moduleHash,
                             ProcessInfoPtr serviceProcess);
    WinServicesActivityEvent(const WinServicesActivityEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The export's name of a activityType code; empty for a code without one.
    static std::string_view activityTypeName(std::int64_t code);

    std::int32_t activityType = 0;
    std::u16string serviceName;
    std::int32_t serviceType = 0;
    std::int32_t serviceLoadType = 0;
    FileTarget modulePath;
    utils::UniqueModuleIdentifier moduleHash;
    std::int64_t moduleId = 0;      // set only for events read back from the store
    ProcessInfoPtr serviceProcess;  // the process running a started service
};

}  // namespace events
