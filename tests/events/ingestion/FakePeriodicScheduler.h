#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/scheduler/IPeriodicScheduler.h"
#include "common/scheduler/PeriodicTask.h"

namespace ingestiontest
{

// Keeps the tasks it is given; the test runs their bodies itself.
class FakePeriodicScheduler : public IPeriodicScheduler
{
public:
    void addTask(std::unique_ptr<PeriodicTask> task) override
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    void rescheduleTask(std::string_view, utils::TimePoint) override {}
    void advanceTask(std::string_view, utils::TimePoint) override {}
    void removeTask(std::string_view name) override
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_tasks, [&](const auto& task) { return task->lookupName() == name; });
    }
    PeriodicTask* findTask(std::string_view name) override
    {
        std::lock_guard lock(m_mutex);
        for (const auto& task : m_tasks)
            if (task->lookupName() == name)
                return task.get();
        return nullptr;
    }
    void describeTasks() override {}

    std::size_t count(std::string_view name)
    {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(
            std::count_if(m_tasks.begin(), m_tasks.end(), [&](const auto& task) { return task->lookupName() == name; }));
    }
    void run(std::string_view name) { findTask(name)->body()(); }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<PeriodicTask>> m_tasks;
};

}  // namespace ingestiontest
