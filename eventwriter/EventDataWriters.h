#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "db/bulk/SqlBulkSerializer.h"
#include "eventwriter/SqlEventRecord.h"

// The loops the per-kind event data steps share. Whatever a step stores, data of an event filtered out
// of the batch is never written: its row is skipped here.
namespace eventwriter::event_data
{

// The event record a per-kind row belongs to.
template <typename Row>
const SqlEventRecord& eventOf(const SqlEventRecords& records, const Row& row)
{
    return records[static_cast<std::size_t>(row.rowIndex)];
}

// Writes one bulk row per per-kind row whose event is not filtered, in their order: writeRow(serializer,
// record, row) writes the columns, the row is ended here. Returns the number of rows written.
template <typename Rows, typename WriteRow>
std::uint32_t writeBulkRows(const Rows& rows, const SqlEventRecords& records, dbc::SqlBulkSerializer& serializer,
                            WriteRow&& writeRow)
{
    std::uint32_t written = 0;
    for (const auto& row : rows)
    {
        const SqlEventRecord& record = eventOf(records, row);
        if (record.filtered != 0)
            continue;
        writeRow(serializer, record, row);
        serializer.endRow();
        ++written;
    }
    return written;
}

// A stable compaction: keeps, in their order, the rows whose event record passes keep(record) and
// erases the rest.
template <typename Rows, typename Keep>
void retainRecords(Rows& rows, const SqlEventRecords& records, Keep&& keep)
{
    auto next = rows.begin();
    while (next != rows.end() && keep(eventOf(records, *next)))
        ++next;
    auto free = next;
    for (; next != rows.end(); ++next)
    {
        if (keep(eventOf(records, *next)))
        {
            *free = std::move(*next);
            ++free;
        }
    }
    rows.erase(free, rows.end());
}

// The two selections of the steps: rows of stored events, and rows of the events that triggered a rule
// alarm.
inline bool isStored(const SqlEventRecord& record) noexcept
{
    return record.filtered == 0;
}
inline bool isAlarmContext(const SqlEventRecord& record) noexcept
{
    return record.alarmContext != 0;
}

}  // namespace eventwriter::event_data
