/*
 * Hands the decoded events straight to the consumer in container order, with the three collecting
 * stages left empty.
 */
#include "events/stored/RowOnlyEventReadingStages.h"

#include "events/model/BaseEvent.h"
#include "events/model/IEventsConsumer.h"
#include "events/stored/EventContainer.h"

namespace da
{

void RowOnlyEventReadingStages::collectAdditionalData(SqlReader&, EventContainer&) {}

void RowOnlyEventReadingStages::collectProcesses(SqlReader&, EventContainer&) {}

void RowOnlyEventReadingStages::collectModuleMetadata(SqlReader&, EventContainer&, ModuleMetadataFlags) {}

std::size_t RowOnlyEventReadingStages::deliver(SqlReader&, EventContainer& container, events::IEventsConsumer& consumer,
                                               ModuleMetadataFlags)
{
    for (EventContainer::Entry& entry : container.entries())
        consumer.consume(*entry.event);
    // Zero reports no undelivered events; any other value would make SqlReader mark the pass as
    // CompletedWithInvalidEvents.
    return 0;
}

}  // namespace da
