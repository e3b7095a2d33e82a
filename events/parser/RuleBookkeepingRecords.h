#pragma once

namespace events
{
class RecordHandlerTable;

// Records of how an agent's rules and exclusions took effect: scripts and hidden command lines marked
// by a rule, events a rule dropped or stored, hit counts and exclusion false negatives.
void registerRuleBookkeepingRecords(RecordHandlerTable& table);

}  // namespace events
