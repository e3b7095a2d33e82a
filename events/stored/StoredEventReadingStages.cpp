/*
 * Forwards each stage of a reading pass to the class that does the work, after packing what the
 * stage needs from the reader into a ReadingContext. The only state is the refresher pointer,
 * which only delivery uses.
 */
#include "events/stored/StoredEventReadingStages.h"

#include "events/stored/AdditionalDataStage.h"
#include "events/stored/EventDelivery.h"
#include "events/stored/ProcessesStage.h"
#include "events/stored/ReadingContext.h"
#include "events/stored/SqlReader.h"

namespace da
{

ReadingContext StoredEventReadingStages::contextOf(SqlReader& reader)
{
    // Built afresh for each stage from the reader's current values. The connection pointer is
    // dereferenced here, so it must not be null.
    return ReadingContext{
        reader.reporting(),      *reader.connection(), reader.statements(), reader.memoryResource(), reader,
        reader.maxProcessDepth()};
}

void StoredEventReadingStages::collectAdditionalData(SqlReader& reader, EventContainer& container)
{
    AdditionalDataStage::collect(contextOf(reader), container);
}

void StoredEventReadingStages::collectProcesses(SqlReader& reader, EventContainer& container)
{
    ProcessesStage::collectProcesses(contextOf(reader), container);
}

void StoredEventReadingStages::collectModuleMetadata(SqlReader& reader, EventContainer& container,
                                                     ModuleMetadataFlags flags)
{
    // Without the collect bit the stage does nothing and the container stays as it was.
    if ((flags & ModuleMetadataFlags_Collect) != 0)
        ProcessesStage::collectModulesMetadata(contextOf(reader), container);
}

std::size_t StoredEventReadingStages::deliver(SqlReader& reader, EventContainer& container,
                                              events::IEventsConsumer& consumer, ModuleMetadataFlags flags)
{
    // The flags go on whole, since delivery makes its own decisions from them.
    return EventDelivery::deliver(contextOf(reader), container, consumer, flags, m_refresher);
}

}  // namespace da
