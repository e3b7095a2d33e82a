#pragma once

namespace pbEvents
{
class Event;
}

namespace events
{

class IRecordContext;
class RecordHandlerTable;

// The records that define, start, end and link processes: ProcessRecord, StartProcessRecord,
// TerminateProcessRecord, RemoteThreadRecord_Deprecated, ProcessInjectionRecord and DriverRecord.
void registerProcessRecords(RecordHandlerTable& table);

bool handleProcessRecord(IRecordContext& context, const pbEvents::Event& record);
bool handleStartProcessRecord(IRecordContext& context, const pbEvents::Event& record);
bool handleTerminateProcessRecord(IRecordContext& context, const pbEvents::Event& record);
bool handleRemoteThreadRecord(IRecordContext& context, const pbEvents::Event& record);
bool handleProcessInjectionRecord(IRecordContext& context, const pbEvents::Event& record);
bool handleDriverRecord(IRecordContext& context, const pbEvents::Event& record);

}  // namespace events
