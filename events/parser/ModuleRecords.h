#pragma once

namespace events
{
class RecordHandlerTable;

// Modules and processes that a process touches, and the cloud reputation of modules: DLL-load,
// module-drop, origin-URL, reputation and open-process records.
void registerModuleRecords(RecordHandlerTable& table);

}  // namespace events
