#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/BaseEvent.h"
#include "events/model/FileTarget.h"

#include <string_view>

namespace events
{

// The acting process loaded a module; type 1 "Imported", 2 "Imported (DC)", 3 "Loaded".
class DllLoadEvent : public BaseEvent
{
public:
    DllLoadEvent(ProcessInfoPtr process, utils::TimePoint timestamp, std::int32_t type, FileTarget dllPath,
                 utils::UniqueModuleIdentifier dllHash, bool fakeHash);
    DllLoadEvent(const DllLoadEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The export's name of a type code; empty for a code without one.
    static std::string_view typeName(std::int64_t code);

    std::int32_t type = 0;
    std::int64_t moduleId = 0;        // set only for events read back from the store
    std::uint32_t moduleOrigins = 0;  // bit 0 URL, bit 1 e-mail, bit 2 RDP clipboard
    FileTarget dllPath;
    utils::UniqueModuleIdentifier dllHash;
    bool fakeHash = false;
};

}  // namespace events
