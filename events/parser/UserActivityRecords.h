#pragma once

namespace events
{
class RecordHandlerTable;

// What happens to user accounts: logons and logoffs, remote logons, accounts managed and group
// memberships changed.
void registerUserActivityRecords(RecordHandlerTable& table);

}  // namespace events
