#include "events/parser/RecordHandlers.h"

#include "events/parser/AlarmRecords.h"
#include "events/parser/ModuleRecords.h"
#include "events/parser/ProcessRecords.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/parser/UserActivityRecords.h"
#include "events/parser/WindowsActivityRecords.h"

namespace events
{

void registerAllRecordHandlers(RecordHandlerTable& table)
{
    registerProcessRecords(table);
    registerAlarmRecords(table);
    registerModuleRecords(table);
    registerWindowsActivityRecords(table);
    registerUserActivityRecords(table);
}

}  // namespace events
