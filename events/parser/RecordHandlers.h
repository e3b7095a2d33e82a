#pragma once

namespace events
{

class RecordHandlerTable;

// Registers the handlers of every family of bundle records, each through its family's own function.
void registerAllRecordHandlers(RecordHandlerTable& table);

}  // namespace events
