/*
 * Maps the scheduler's tracing hooks onto the events of one trace task; the run's name travels in
 * an Info event right after Start.
 */
#include "common/trace/PeriodicTaskTraceWriter.h"

#include <string>

#include "common/trace/TraceEvents.h"

namespace trace
{

bool PeriodicTaskTraceWriter::taskRunsEnabled() const
{
    return isEnabled(Task::PeriodicSchedulerTask);
}

void PeriodicTaskTraceWriter::taskRunStarted(const char* taskName)
{
    writeStart(Task::PeriodicSchedulerTask);
    // A null name is written as an empty string.
    writeInfo(Task::PeriodicSchedulerTask, {std::string(taskName ? taskName : "")});
}

void PeriodicTaskTraceWriter::taskRunStopped()
{
    writeStop(Task::PeriodicSchedulerTask);
}

}  // namespace trace
