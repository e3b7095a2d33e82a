/*
 * Creates process events from process and time, and turns their type codes into export names by a
 * table lookup. Code 39 gives "Process/Zombie"; 7 has no row, so its name is empty.
 */
#include "events/model/ProcessEvent.h"

#include "events/model/CodeName.h"
#include "events/model/EventDefinition.h"

namespace events
{

ProcessEvent::ProcessEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

std::string_view ProcessEvent::typeName(std::int64_t code)
{
    static constexpr CodeName kNames[] = {
        {1, "CreateProcess"},   {2, "ProcessTerminate"},  {3, "Process/DCStart"}, {4, "Process/DCEnd"},
        {5, "Process/Created"}, {6, "Process/DCCreated"}, {39, "Process/Zombie"}, {40, "Process/PosixExec"},
    };
    return nameOfCode(kNames, code);
}

VQ_DEFINE_EVENT_OPERATIONS(ProcessEvent)

}  // namespace events
