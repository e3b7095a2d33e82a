#pragma once

namespace events
{
class RecordHandlerTable;

// Windows system activity: services, scheduled tasks, mounted virtual disks, files added to
// background transfer jobs, deleted shadow copies, mounted USB devices and risk-score increases.
void registerWindowsActivityRecords(RecordHandlerTable& table);

}  // namespace events
