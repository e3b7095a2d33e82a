/*
 * Finds a task's row in the event table and builds from it the descriptors handed to the trace
 * provider. The three write functions share one path: check that the task is enabled, build the
 * descriptor for the opcode, write. A task without a row, or a row without an event for the
 * opcode, writes nothing.
 */
#include "common/trace/TraceEvents.h"

#include <algorithm>

namespace trace
{

const TaskEvents* findTaskEvents(Task task) noexcept
{
    const auto table = allTaskEvents();
    // The table is in task order.
    auto it = std::lower_bound(table.begin(), table.end(), task,
                               [](const TaskEvents& row, Task wanted) { return row.task < wanted; });
    // For a task without a row, lower_bound stops at the next higher one or the end: with rows 1
    // and 3, asking for 2 lands on 3, hence the equality check.
    return it != table.end() && it->task == task ? &*it : nullptr;
}

std::optional<platform::TraceEventDescriptor> eventOf(Task task, Opcode opcode) noexcept
{
    const auto* row = findTaskEvents(task);
    if (!row)
        return std::nullopt;
    const std::int16_t id = opcode == Opcode::Start ? row->startId : opcode == Opcode::Stop ? row->stopId : row->infoId;
    // A negative id means no such event. It must be caught before the cast, which would turn -1
    // into 65535.
    if (id < 0)
        return std::nullopt;
    platform::TraceEventDescriptor descriptor;
    descriptor.id = static_cast<std::uint16_t>(id);
    descriptor.opcode = static_cast<std::uint8_t>(opcode);
    descriptor.task = static_cast<std::uint16_t>(task);
    descriptor.keyword = platform::TraceGroupKeywords[static_cast<std::size_t>(row->group)];
    return descriptor;
}

bool isEnabled(Task task) noexcept
{
    const auto* row = findTaskEvents(task);
    if (!row)
        return false;
    platform::TraceEventDescriptor probe;
    // Only the group's keyword is filled in, so tasks of one group get the same answer.
    probe.keyword = platform::TraceGroupKeywords[static_cast<std::size_t>(row->group)];
    return platform::isTraceEventEnabled(probe);
}

namespace
{
void write(Task task, Opcode opcode, const std::vector<platform::TraceField>& fields)
{
    if (!isEnabled(task))
        return;
    if (auto descriptor = eventOf(task, opcode))
        platform::writeTraceEvent(*descriptor, fields);
}
}  // namespace

void writeStart(Task task, const std::vector<platform::TraceField>& fields)
{
    write(task, Opcode::Start, fields);
}

void writeStop(Task task, const std::vector<platform::TraceField>& fields)
{
    write(task, Opcode::Stop, fields);
}

void writeInfo(Task task, const std::vector<platform::TraceField>& fields)
{
    write(task, Opcode::Info, fields);
}

}  // namespace trace
