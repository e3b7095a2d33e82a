#pragma once

#include <cstddef>

#include "events/stored/ModuleMetadataFlags.h"

namespace events
{
class IEventsConsumer;
}

namespace da
{

class EventContainer;
class SqlReader;

// The stages of a reading pass after its rows are decoded: the per-kind additional data, the processes
// the events name, the module metadata and the delivery. They run on the reader's thread with its
// connection (SqlReader's accessors); database errors reach the reader, which ends the pass.
class IEventReadingStages
{
public:
    virtual ~IEventReadingStages() = default;

    virtual void collectAdditionalData(SqlReader& reader, EventContainer& container) = 0;
    virtual void collectProcesses(SqlReader& reader, EventContainer& container) = 0;
    // Only when the caller's flags ask for module metadata.
    virtual void collectModuleMetadata(SqlReader& reader, EventContainer& container, ModuleMetadataFlags flags) = 0;
    // Passes the events to the consumer entry by entry; gives the number of events that could not be
    // delivered (each logged).
    virtual std::size_t deliver(SqlReader& reader, EventContainer& container, events::IEventsConsumer& consumer,
                                ModuleMetadataFlags flags) = 0;
};

}  // namespace da
