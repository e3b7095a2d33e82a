#pragma once

#include "db/access/ModuleMetadata.h"
#include "events/model/BaseEvent.h"
#include "events/model/FileTarget.h"

#include <string_view>

namespace events
{

// The agent reported the metadata of a module; the metadata value is shared, never changed.
class MetadataEvent : public BaseEvent
{
public:
    MetadataEvent(utils::TimePoint timestamp, da::ModuleMetadataPtr metadata, FileTarget filePath,
                  std::int32_t pathSourceField);
    MetadataEvent(const MetadataEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The export's name of a pathSourceField code; empty for a code without one.
    static std::string_view pathSourceName(std::int64_t code);

    da::ModuleMetadataPtr metadata;
    FileTarget filePath;
    std::int32_t pathSourceField = 1;  // 0 "UNKNOWN", 1 "PATH", 2 "URL", 3 "DISPLAY_NAME"
};

}  // namespace events
