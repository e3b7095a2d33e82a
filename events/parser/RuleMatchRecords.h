#pragma once

namespace events
{

class RecordHandlerTable;

// Rule outcomes that agents evaluated themselves: a module marked suspicious, sequence steps and
// threshold hits, and the rule actions isolate, shut down, reboot, log out and resolve an alarm.
void registerRuleMatchRecords(RecordHandlerTable& table);

}  // namespace events
