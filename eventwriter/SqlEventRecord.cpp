#include "eventwriter/SqlEventRecord.h"

#include <utility>

using events::EventPtr;

namespace eventwriter
{

SqlEventRecord::SqlEventRecord(EventPtr eventClone, std::uint8_t operation)
    : event(std::move(eventClone)), operationCode(operation)
{
}

SqlEventRecord::SqlEventRecord(EventPtr eventClone, std::uint8_t operation, std::pmr::memory_resource* textMemory)
    : event(std::move(eventClone)), operationCode(operation), detail(textMemory)
{
}

SqlEventRecord::SqlEventRecord(const SqlEventRecord& other)
    : id(other.id),
      event(other.event ? other.event->clone() : EventPtr()),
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
        SqlEventRecord copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::int64_t SqlEventRecord::eventTime() const noexcept
{
    return event ? event->timestamp.time_since_epoch().count() : 0;
}

}  // namespace eventwriter
