#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/BaseEvent.h"
#include "events/model/FileTarget.h"

#include <string_view>

namespace events
{

// A driver was loaded (type 0 "Load") or unloaded (1 "Unload").
class DriverEvent : public BaseEvent
{
public:
    DriverEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    DriverEvent(const DriverEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The export's name of a type code; empty for a code without one.
    static std::string_view typeName(std::int64_t code);

    FileTarget driverPath;
    utils::UniqueModuleIdentifier moduleHash;
    bool fakeHash = false;
    std::int64_t moduleId = 0;
    std::uint32_t moduleOrigins = 0;
    std::int32_t type = 0;
};

}  // namespace events
