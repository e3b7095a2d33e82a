#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/scheduler/IPeriodicScheduler.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/utils/Ticks.h"

namespace vqtest
{

// Keeps the tasks it is given without ever running them: the test runs their bodies itself, so nothing
// waits for a timer. Records what was asked of it. The calls may come from any thread; read the public
// lists only while no other thread uses the scheduler.
class FakePeriodicScheduler : public utils::IPeriodicScheduler
{
public:
    void addTask(std::unique_ptr<utils::PeriodicTask> task) override
    {
        std::lock_guard lock(m_mutex);
        tasks.push_back(std::move(task));
    }
    void rescheduleTask(std::string_view name, utils::TimePoint time) override
    {
        std::lock_guard lock(m_mutex);
        rescheduled.emplace_back(name, time);
    }
    void advanceTask(std::string_view name, utils::TimePoint time) override
    {
        std::lock_guard lock(m_mutex);
        advanced.emplace_back(name, time);
    }
    void removeTask(std::string_view name) override
    {
        std::lock_guard lock(m_mutex);
        removed.emplace_back(name);
        std::erase_if(tasks, [&](const auto& task) { return task->lookupName() == name; });
    }
    utils::PeriodicTask* findTask(std::string_view name) override
    {
        std::lock_guard lock(m_mutex);
        for (const auto& task : tasks)
            if (task->lookupName() == name)
                return task.get();
        return nullptr;
    }
    void describeTasks() override {}

    // How many tasks of that name are kept.
    std::size_t count(std::string_view name)
    {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(
            std::count_if(tasks.begin(), tasks.end(), [&](const auto& task) { return task->lookupName() == name; }));
    }
    std::size_t size()
    {
        std::lock_guard lock(m_mutex);
        return tasks.size();
    }
    // The task added last, or null.
    utils::PeriodicTask* latest()
    {
        std::lock_guard lock(m_mutex);
        return tasks.empty() ? nullptr : tasks.back().get();
    }
    // Runs the body of the first task of that name on the calling thread, as the scheduler would.
    void run(std::string_view name) { findTask(name)->body()(); }

    std::vector<std::unique_ptr<utils::PeriodicTask>> tasks;
    std::vector<std::pair<std::string, utils::TimePoint>> advanced;
    std::vector<std::pair<std::string, utils::TimePoint>> rescheduled;
    std::vector<std::string> removed;

private:
    std::mutex m_mutex;
};

}  // namespace vqtest
