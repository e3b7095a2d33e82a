/*
 * Builds module metadata events, which have no process, names the sources of their paths and
 * defines cloning and dispatch.
 */
#include "events/model/MetadataEvent.h"

#include "events/model/CodeName.h"
#include "events/model/EventDefinition.h"

namespace events
{

// Parameters share the members' names; inside the parentheses the parameter is meant, so the body
// would see moved-from values.
MetadataEvent::MetadataEvent(utils::TimePoint timestamp, da::ModuleMetadataPtr metadata, FileTarget filePath,
                             std::int32_t pathSourceField)
    : BaseEvent(timestamp),
      metadata(std::move(metadata)),
      filePath(std::move(filePath)),
      pathSourceField(pathSourceField)
{
}

std::string_view MetadataEvent::pathSourceName(std::int64_t code)
{
    static constexpr CodeName kNames[] = {
        {0, "UNKNOWN"},
        {1, "PATH"},
        {2, "URL"},
        {3, "DISPLAY_NAME"},
    };
    return nameOfCode(kNames, code);
}

VQ_DEFINE_EVENT_OPERATIONS(MetadataEvent)

}  // namespace events
