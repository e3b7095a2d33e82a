#pragma once

#include "events/model/BaseEvent.h"

#include <cstdint>

namespace dbc
{
class ResultSet;
}

namespace da
{

class EventContainer;
struct ReadingContext;

// The processes every event and step of a reading pass named, read with one statement over a temporary
// table of their ids, and the metadata of the image modules of the processes the events started.
class ProcessesStage
{
public:
    // Fills the container's process map; a process whose row is missing, names another id or has a
    // start time the conversion refuses stays out of it. A process with outbound traffic gets its
    // traffic event appended to the container. Processes with a reported image path are tied to the
    // module metadata record of their image, filled by collectModulesMetadata.
    static void collectProcesses(const ReadingContext& context, EventContainer& container);
    // The process of one row, or null when the row does not describe `processId`.
    static events::ProcessInfoPtr readProcessRow(const ReadingContext& context, dbc::ResultSet& rows,
                                                 std::int64_t processId, EventContainer& container);

    // Reads the metadata of every module of the container's module map (the table and the statement
    // run also when the map is empty).
    static void collectModulesMetadata(const ReadingContext& context, EventContainer& container);
    static void readModuleMetadataRow(dbc::ResultSet& rows, EventContainer& container);
};

}  // namespace da
