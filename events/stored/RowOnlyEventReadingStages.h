#pragma once

#include <cstddef>

#include "events/stored/IEventReadingStages.h"

namespace da
{

// Collects nothing further and delivers every decoded event as it is, without process objects: for
// reads that want the events' own rows only (ids, times, kinds and paths).
class RowOnlyEventReadingStages : public IEventReadingStages
{
public:
    void collectAdditionalData(SqlReader& reader, EventContainer& container) override;
    void collectProcesses(SqlReader& reader, EventContainer& container) override;
    void collectModuleMetadata(SqlReader& reader, EventContainer& container, ModuleMetadataFlags flags) override;
    std::size_t deliver(SqlReader& reader, EventContainer& container, events::IEventsConsumer& consumer,
                        ModuleMetadataFlags flags) override;
};

}  // namespace da
