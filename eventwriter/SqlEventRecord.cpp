/*
 * Builds event records, taking the time from the event at that moment, and copies them so that
 * each copy owns a clone of the event but shares the process references.
 */
#include "eventwriter/SqlEventRecord.h"

#include <utility>

using events::EventPtr;

namespace eventwriter
{

namespace
{

std::int64_t timeOf(const EventPtr& event) noexcept
{
    return event ? event->timestamp.time_since_epoch().count() : 0;
}

}  // namespace

// The time must be read from the member: the parameter has been moved from by then, and event is
// declared before time.
SqlEventRecord::SqlEventRecord(EventPtr eventClone, std::uint8_t operation)
    : event(std::move(eventClone)), time(timeOf(event)), operationCode(operation)
{
}

SqlEventRecord::SqlEventRecord(EventPtr eventClone, std::uint8_t operation, std::pmr::memory_resource* textMemory)
    : event(std::move(eventClone)), time(timeOf(event)), operationCode(operation), detail(textMemory)
{
}

SqlEventRecord::SqlEventRecord(const SqlEventRecord& other)
    : id(other.id),
      event(other.event ? other.event->clone() : EventPtr()),
      time(other.time),
      operationCode(other.operationCode),
      detail(other.detail),
      firstProcess(other.firstProcess),
      secondProcess(other.secondProcess),
      filtered(other.filtered),
      alarmContext(other.alarmContext),
      counted(other.counted)
{
}

SqlEventRecord& SqlEventRecord::operator=(const SqlEventRecord& other)
{
    if (this != &other)
    {
        // Cloning may throw; as the copy is finished first, this record is then still unchanged.
        SqlEventRecord copy(other);
        *this = std::move(copy);
    }
    return *this;
}

}  // namespace eventwriter
