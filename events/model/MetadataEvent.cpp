#include "events/model/MetadataEvent.h"

#include "events/model/EventDefinition.h"

MetadataEvent::MetadataEvent(utils::TimePoint timestamp, ModuleMetadataPtr metadata, FileTarget filePath,
                             std::int32_t pathSourceField)
    : BaseEvent(timestamp), metadata(std::move(metadata)), filePath(std::move(filePath)), pathSourceField(pathSourceField)
{
}

VQ_DEFINE_EVENT_OPERATIONS(MetadataEvent)
