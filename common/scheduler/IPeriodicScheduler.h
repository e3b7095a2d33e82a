#pragma once

#include <memory>
#include <string_view>

#include "common/utils/Ticks.h"

namespace utils
{
class PeriodicTask;
}

namespace utils
{

// Runs the server's recurring work; tasks are looked up by name.
class IPeriodicScheduler
{
public:
    virtual ~IPeriodicScheduler() = default;

    // Takes the task over; PeriodicTaskStartError when its interval is not positive.
    virtual void addTask(std::unique_ptr<PeriodicTask> task) = 0;
    // Moves the first task of that name to run next at `time`, earlier or later.
    virtual void rescheduleTask(std::string_view name, utils::TimePoint time) = 0;
    // Moves the first task of that name to `time` only when that is earlier than its next run.
    virtual void advanceTask(std::string_view name, utils::TimePoint time) = 0;
    // Removes and destroys every task of that name, after their runs in progress have ended.
    virtual void removeTask(std::string_view name) = 0;
    // The first task of that name, or null; valid until it is removed or the scheduler is destroyed.
    virtual PeriodicTask* findTask(std::string_view name) = 0;
    // Writes the list of tasks with their intervals to the log.
    virtual void describeTasks() = 0;
};

}  // namespace utils
