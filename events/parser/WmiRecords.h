#pragma once

namespace events
{
class RecordHandlerTable;

// WMI activity records: permanent event subscriptions, method executions and queries.
void registerWmiRecords(RecordHandlerTable& table);

}  // namespace events
