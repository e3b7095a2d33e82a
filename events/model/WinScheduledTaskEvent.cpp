/*
 * Constructs the scheduled task event from process and time, and translates its numeric type into
 * a name through a fixed table, where only 0 has an entry.
 */
#include "events/model/WinScheduledTaskEvent.h"

#include "events/model/CodeName.h"
#include "events/model/EventDefinition.h"

namespace events
{

WinScheduledTaskEvent::WinScheduledTaskEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

std::string_view WinScheduledTaskEvent::typeName(std::int64_t code)
{
    static constexpr CodeName kNames[] = {
        {0, "Create"},
    };
    return nameOfCode(kNames, code);
}

VQ_DEFINE_EVENT_OPERATIONS(WinScheduledTaskEvent)

}  // namespace events
