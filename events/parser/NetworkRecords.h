#pragma once

namespace events
{

class RecordHandlerTable;

// TCP connections, identified application protocols, HTTP requests, outbound traffic and DNS lookups
// of the current process.
void registerNetworkRecords(RecordHandlerTable& table);

}  // namespace events
