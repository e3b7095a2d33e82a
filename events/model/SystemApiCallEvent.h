#pragma once

#include "events/model/BaseEvent.h"

#include <string_view>

namespace events
{

// The acting process called a watched system function (0 "SetWinEventHook" ... 12
// "VaultEnumerateCredentials", 21845 "RawSocketCreated", 21846 "SocketFilterAttached").
class SystemApiCallEvent : public BaseEvent
{
public:
    SystemApiCallEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    SystemApiCallEvent(const SystemApiCallEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The export's name of a type code; empty for a code without one.
    static std::string_view typeName(std::int64_t code);

    std::uint16_t type = 0;
};

}  // namespace events
