#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/BaseEvent.h"
#include "events/model/FileTarget.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace events
{

// An executable action of a scheduled task.
struct ScheduledTaskDetails
{
    FileTarget modulePath;
    utils::UniqueModuleIdentifier moduleHash;
    std::int64_t moduleId = 0;  // set only for events read back from the store
    std::string argument;       // UTF-8
    FileTarget workingDir;
};

// What a task runs: an executable, or a COM handler by its 16-byte class id.
using ComHandlerClassId = std::array<std::uint8_t, 16>;
using ScheduledTaskAction = std::variant<ScheduledTaskDetails, ComHandlerClassId>;

// A scheduled task was added (type 0 "Create").
class WinScheduledTaskEvent : public BaseEvent
{
public:
    WinScheduledTaskEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    WinScheduledTaskEvent(const WinScheduledTaskEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The export's name of a type code; empty for a code without one.
    static std::string_view typeName(std::int64_t code);

    std::int32_t type = 0;
    std::u16string taskName;
    std::u16string taskLocation;
    bool enabled = false;
    std::optional<utils::TimePoint> boundary;
    ScheduledTaskAction action;
};

}  // namespace events
