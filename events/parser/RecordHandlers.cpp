/*
 * Fills a handler table by calling the registration function of one record family after another.
 */
#include "events/parser/RecordHandlers.h"

#include "events/parser/AlarmRecords.h"
#include "events/parser/FileRegistryRecords.h"
#include "events/parser/MetadataRecords.h"
#include "events/parser/ModuleRecords.h"
#include "events/parser/NetworkRecords.h"
#include "events/parser/ProcessRecords.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/parser/RemediationRecords.h"
#include "events/parser/RuleBookkeepingRecords.h"
#include "events/parser/RuleMatchRecords.h"
#include "events/parser/ScriptApiRecords.h"
#include "events/parser/UserActivityRecords.h"
#include "events/parser/WindowsActivityRecords.h"
#include "events/parser/WmiRecords.h"

namespace events
{

void registerAllRecordHandlers(RecordHandlerTable& table)
{
    // The order of these calls does not affect lookups, because handlers are stored by case
    // number. The add method asserts that a slot is empty, so two families must not claim the same
    // case, and this function must run once per table. A new family needs its call here to be
    // found.
    registerProcessRecords(table);
    registerAlarmRecords(table);
    registerModuleRecords(table);
    registerWindowsActivityRecords(table);
    registerUserActivityRecords(table);
    registerWmiRecords(table);
    registerScriptApiRecords(table);
    registerRemediationRecords(table);
    registerRuleBookkeepingRecords(table);
    registerRuleMatchRecords(table);
    registerNetworkRecords(table);
    registerFileRegistryRecords(table);
    registerMetadataRecords(table);
}

}  // namespace events
