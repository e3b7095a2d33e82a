#include "events/parser/RecordHandlers.h"

#include "events/parser/AlarmRecords.h"
#include "events/parser/FileRegistryRecords.h"
#include "events/parser/MetadataRecords.h"
#include "events/parser/ModuleRecords.h"
#include "events/parser/NetworkRecords.h"
#include "events/parser/ProcessRecords.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/parser/RuleMatchRecords.h"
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
    registerRuleMatchRecords(table);
    registerNetworkRecords(table);
    registerFileRegistryRecords(table);
    registerMetadataRecords(table);
}

}  // namespace events
