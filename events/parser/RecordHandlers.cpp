#include "events/parser/RecordHandlers.h"

#include "events/parser/ProcessRecords.h"
#include "events/parser/RecordHandlerTable.h"

namespace events
{

void registerAllRecordHandlers(RecordHandlerTable& table)
{
    registerProcessRecords(table);
}

}  // namespace events
