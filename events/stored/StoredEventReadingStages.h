#pragma once

#include "events/stored/IEventReadingStages.h"

namespace da
{

class IModuleMetadataRefresher;
struct ReadingContext;

// The stages of a reading pass that rebuild events whole: the per-kind additional data, the processes,
// the image modules' metadata and the delivery that links events to their processes.
class StoredEventReadingStages final : public IEventReadingStages
{
public:
    // refresher may be null: the module information is not refreshed and no metadata events are made.
    explicit StoredEventReadingStages(IModuleMetadataRefresher* refresher) : m_refresher(refresher) {}

    void collectAdditionalData(SqlReader& reader, EventContainer& container) override;
    void collectProcesses(SqlReader& reader, EventContainer& container) override;
    void collectModuleMetadata(SqlReader& reader, EventContainer& container, ModuleMetadataFlags flags) override;
    std::size_t deliver(SqlReader& reader, EventContainer& container, events::IEventsConsumer& consumer,
                        ModuleMetadataFlags flags) override;

    // The context of a reader's pass; the reader must have a connection.
    static ReadingContext contextOf(SqlReader& reader);

private:
    IModuleMetadataRefresher* m_refresher;
};

}  // namespace da
