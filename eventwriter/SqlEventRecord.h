#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>

#include "common/utils/Ticks.h"
#include "events/model/BaseEvent.h"
#include "eventwriter/WriterCollections.h"

class ProcessReference;

namespace eventwriter
{

// One row of the events table in a batch. The visits append it to the worker's eventRecords and fill
// the detail; the event save step gives it its id. Per-kind rows find their record by its position in
// eventRecords. Copies (the records a process not stored yet keeps for the next writer) clone the event
// and take their texts onto the heap, so they may outlive the worker's arena.
struct SqlEventRecord
{
    struct Detail
    {
        Detail() = default;
        // A detail whose texts take their memory from the resource (the worker's arena for its rows).
        explicit Detail(std::pmr::memory_resource* textMemory) : firstText(textMemory), secondText(textMemory) {}

        std::int32_t kind = 0;
        // The path's location kind, or the per-kind slot value.
        std::uint16_t locationKind = 0;
        // For a path: the directory part, up to and including the last separator.
        WriterU16String firstText;
        // For a path: the file-name part.
        WriterU16String secondText;
        std::int32_t value = 0;
    };

    SqlEventRecord() = default;
    SqlEventRecord(events::EventPtr eventClone, std::uint8_t operation);
    // A record whose detail texts live in the resource: a detail made there moves in without a copy.
    SqlEventRecord(events::EventPtr eventClone, std::uint8_t operation, std::pmr::memory_resource* textMemory);
    SqlEventRecord(const SqlEventRecord& other);
    SqlEventRecord& operator=(const SqlEventRecord& other);
    SqlEventRecord(SqlEventRecord&&) noexcept = default;
    SqlEventRecord& operator=(SqlEventRecord&&) = default;
    ~SqlEventRecord() = default;

    // The event's time point (100 ns ticks since 1970-01-01 UTC); 0 without an event. Kept with the record:
    // the rows are written long after the visit, when the event itself has left the cache.
    std::int64_t eventTime() const noexcept { return time; }
    utils::TimePoint eventTimestamp() const noexcept { return utils::TimePoint(utils::Ticks(time)); }

    // -1 until the event save step assigns it; final afterwards.
    std::int64_t id = -1;
    // Owned clone on the counted event resource.
    events::EventPtr event;
    // The event's time, as eventTime() gives it.
    std::int64_t time = 0;
    std::uint8_t operationCode = 0;
    Detail detail;
    std::shared_ptr<ProcessReference> firstProcess;
    // May be the shared no-process reference.
    std::shared_ptr<ProcessReference> secondProcess;
    // 1: no events-table row is written for this record.
    std::uint8_t filtered = 0;
    // 1: the triggering event of a rule alarm.
    std::uint8_t alarmContext = 0;
    // 1: counted in the per-day event counts already.
    std::uint8_t counted = 0;
};

// The worker's queue of event records, on its arena.
using SqlEventRecords = WriterQueue<SqlEventRecord>;

}  // namespace eventwriter
