#pragma once

#include "events/model/BaseEvent.h"
#include "events/model/FileTarget.h"

#include <string_view>

namespace events
{

// A file operation; type keeps the agent's code (1 "FileIoOpen", 2 "FileIoCreateNamedPipe",
// 32 "FileIoNameCreate", 35 "FileIoNameDelete", 64 "FileIoCreate", 67 "FileIoRead", 68 "FileIoWrite",
// 69 "FileIoSetInfo", 70 "FileIoDelete", 71 "FileIoRename", 72 "FileIoDeleteOnClose",
// 73 "FileIoOpenTruncated", 75 "FileIoControl", 255 "FileIoCreateNewFile").
class BaseFileIoEvent : public BaseEvent
{
public:
    // The export's name of a file operation code; empty for a code without one.
    static std::string_view typeName(std::int64_t code);

    std::int32_t type = 0;
    FileTarget targetFile;

protected:
    BaseFileIoEvent(ProcessInfoPtr process, utils::TimePoint timestamp) : BaseEvent(std::move(process), timestamp) {}
    BaseFileIoEvent(const BaseFileIoEvent&) = default;
};

}  // namespace events
