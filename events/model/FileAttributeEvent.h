#pragma once

#include "events/model/BaseEvent.h"
#include "events/model/FileTarget.h"

#include <string_view>

namespace events
{

// The attributes of a file were changed; mode bits 1 "SUID", 2 "SGID", 4 "Sticky", 8 "Immutable", 16
// "AppendOnly", 32 "Undeletable", 64 "Executable".
class FileAttributeEvent : public BaseEvent
{
public:
    FileAttributeEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    FileAttributeEvent(const FileAttributeEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The export's name of a single mode bit code; empty for a code without one.
    static std::string_view modeBitName(std::int64_t code);

    FileTarget targetFile;
    std::uint64_t mode = 0;
};

}  // namespace events
