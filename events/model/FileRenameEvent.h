#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/FileIoInfoEvent.h"

namespace events
{

// A file was renamed: targetFile is the old path, newFile the new one.
class FileRenameEvent : public FileIoInfoEvent
{
public:
    FileRenameEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    FileRenameEvent(const FileRenameEvent&) = default;

    VQ_EVENT_OPERATIONS;

    static constexpr std::int32_t kRenameType = 71;  // "FileIoRename"

    FileTarget newFile;
    utils::UniqueModuleIdentifier fileHash;  // when the agent hashed the file
};

}  // namespace events
