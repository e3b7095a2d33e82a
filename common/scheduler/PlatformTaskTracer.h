#pragma once

#include "common/scheduler/IPeriodicTaskTracer.h"

// Task runs as events of the program's trace provider: 3 (start), 5 (the task's name), 4 (stop), all of
// task 2 in the GeneralInfo group. The tracer every run uses unless another is installed.
class PlatformTaskTracer : public IPeriodicTaskTracer
{
public:
    bool taskRunsEnabled() const override;
    void taskRunStarted(const char* taskName) override;
    void taskRunStopped() override;

    static PlatformTaskTracer& instance();
};
