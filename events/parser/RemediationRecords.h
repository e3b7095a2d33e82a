#pragma once

namespace events
{
class RecordHandlerTable;

// Records of the actions an agent took when one of its rules fired: blocks, kills, sandbox submissions,
// compromise marks, incident reports, diagnostics, and the outcome of actions it reports later.
void registerRemediationRecords(RecordHandlerTable& table);

}  // namespace events
