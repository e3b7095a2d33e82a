#pragma once

namespace events
{
class RecordHandlerTable;

// The agent's own detections: malware, rule-activated, exploit, firewall, blocked-address and
// crypto-blocker alarm records. Each alarm it yields takes the current alarm UUID.
void registerAlarmRecords(RecordHandlerTable& table);

}  // namespace events
