#pragma once

namespace events
{

class RecordHandlerTable;

// Registry operations and file creation, information, rename, read-write and attribute changes of the
// current process.
void registerFileRegistryRecords(RecordHandlerTable& table);

}  // namespace events
