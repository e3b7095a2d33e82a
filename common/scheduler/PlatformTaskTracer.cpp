#include "common/scheduler/PlatformTaskTracer.h"

#include <string>

#include "platform/TraceProvider.h"

namespace
{

constexpr std::uint64_t kGeneralInfoKeyword = 0x100000000000ULL;
constexpr std::uint16_t kTaskRunTask = 2;

platform::TraceEventDescriptor taskRunEvent(std::uint16_t id, std::uint8_t opcode)
{
    platform::TraceEventDescriptor descriptor;
    descriptor.id = id;
    descriptor.opcode = opcode;
    descriptor.task = kTaskRunTask;
    descriptor.keyword = kGeneralInfoKeyword;
    return descriptor;
}

const platform::TraceEventDescriptor runStart = taskRunEvent(3, 1);
const platform::TraceEventDescriptor runStop = taskRunEvent(4, 2);
const platform::TraceEventDescriptor runName = taskRunEvent(5, 0);

}  // namespace

bool PlatformTaskTracer::taskRunsEnabled() const
{
    return platform::isTraceEventEnabled(runStart);
}

void PlatformTaskTracer::taskRunStarted(const char* taskName)
{
    platform::writeTraceEvent(runStart);
    platform::writeTraceEvent(runName, {std::string(taskName != nullptr ? taskName : "")});
}

void PlatformTaskTracer::taskRunStopped()
{
    platform::writeTraceEvent(runStop);
}

PlatformTaskTracer& PlatformTaskTracer::instance()
{
    static PlatformTaskTracer tracer;
    return tracer;
}
