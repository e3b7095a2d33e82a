#pragma once

namespace utils
{

// Trace events around each periodic task run (start, the task's name, stop), written only when a trace
// session listens for them.
class IPeriodicTaskTracer
{
public:
    virtual ~IPeriodicTaskTracer() = default;
    virtual bool taskRunsEnabled() const = 0;
    virtual void taskRunStarted(const char* taskName) = 0;
    virtual void taskRunStopped() = 0;
};

// The tracer every task run reports to: the program's trace provider unless another one is installed
// (null restores it). An installed tracer must outlive all task runs.
void setPeriodicTaskTracer(IPeriodicTaskTracer* tracer);
IPeriodicTaskTracer* getPeriodicTaskTracer();

}  // namespace utils
