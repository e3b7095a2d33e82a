#pragma once

#include "common/scheduler/IPeriodicTaskTracer.h"

namespace trace
{

// Writes PeriodicSchedulerTask events around each task run: Start, Info with the task's name, Stop.
class PeriodicTaskTraceWriter : public utils::IPeriodicTaskTracer
{
public:
    bool taskRunsEnabled() const override;
    void taskRunStarted(const char* taskName) override;
    void taskRunStopped() override;
};

}  // namespace trace
