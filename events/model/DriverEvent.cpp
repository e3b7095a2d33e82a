#include "events/model/DriverEvent.h"

#include "events/model/CodeName.h"
#include "events/model/EventDefinition.h"

namespace events
{

DriverEvent::DriverEvent(ProcessInfoPtr process, utils::TimePoint timestamp) : BaseEvent(std::move(process), timestamp)
{
}

std::string_view DriverEvent::typeName(std::int64_t code)
{
    static constexpr CodeName kNames[] = {
        {0, "Load"},
        {1, "Unload"},
    };
    return nameOfCode(kNames, code);
}

VQ_DEFINE_EVENT_OPERATIONS(DriverEvent)

}  // namespace events
