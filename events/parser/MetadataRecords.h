#pragma once

namespace events
{

class RecordHandlerTable;

// What agents know about a module (hashes, signature, origin, version resource) and about their
// computer (operating system, network interfaces, component versions).
void registerMetadataRecords(RecordHandlerTable& table);

}  // namespace events
