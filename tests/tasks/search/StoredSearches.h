#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/access/SearchTaskInfo.h"
#include "support/FakeBackgroundTasksData.h"

namespace vqtest
{

// The stored searches as their rows keep them: what a progress update stores (position, step, dates, flags,
// count of results) and the state, which only a change of state sets. Safe to use from the tasks' threads and
// the test at once.
class StoredSearches : public FakeBackgroundTasksData
{
public:
    std::int32_t add(const std::string& query)
    {
        std::lock_guard lock(m_mutex);
        da::SearchTaskInfo task;
        task.taskId = static_cast<std::int32_t>(m_tasks.size()) + 1;
        task.name = "search";
        task.query = query;
        m_tasks[task.taskId] = task;
        return task.taskId;
    }

    da::SearchTaskInfo record(std::int32_t id) const
    {
        std::lock_guard lock(m_mutex);
        return m_tasks.at(id);
    }
    da::BackgroundTaskState stateOf(std::int32_t id) const { return record(id).state; }
    // Every change of state asked for, in order.
    std::vector<da::BackgroundTaskState> states(std::int32_t id) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_states.find(id);
        return found == m_states.end() ? std::vector<da::BackgroundTaskState>{} : found->second;
    }

    std::unique_ptr<da::BackgroundTaskInfo> getBackgroundTask(std::int32_t id, bool) override
    {
        script.call<void>("getBackgroundTask");
        std::lock_guard lock(m_mutex);
        const auto found = m_tasks.find(id);
        return found == m_tasks.end() ? nullptr : std::make_unique<da::SearchTaskInfo>(found->second);
    }
    void updateBackgroundTaskProgress(const da::BackgroundTaskInfo& info) override
    {
        script.call<void>("updateBackgroundTaskProgress");
        const auto* given = dynamic_cast<const da::SearchTaskInfo*>(&info);
        std::lock_guard lock(m_mutex);
        const auto found = m_tasks.find(info.taskId);
        if (given == nullptr || found == m_tasks.end())
            return;
        da::SearchTaskInfo& stored = found->second;
        stored.progress = given->progress;
        stored.firstObjectId = given->firstObjectId;
        stored.currentObjectId = given->currentObjectId;
        stored.lastObjectId = given->lastObjectId;
        stored.stepIndex = given->stepIndex;
        stored.fromDate = given->fromDate;
        stored.toDate = given->toDate;
        stored.flags = given->flags;
        stored.itemsFound = given->itemsFound;
    }
    bool setBackgroundTaskState(std::int32_t id, da::BackgroundTaskState state, const da::AuditActor*) override
    {
        script.call<void>("setBackgroundTaskState");
        std::lock_guard lock(m_mutex);
        const auto found = m_tasks.find(id);
        if (found == m_tasks.end())
            return false;
        found->second.state = state;
        m_states[id].push_back(state);
        return true;
    }
    bool deleteBackgroundTask(std::int32_t id, const da::AuditActor*) override
    {
        script.call<void>("deleteBackgroundTask");
        std::lock_guard lock(m_mutex);
        const auto found = m_tasks.find(id);
        if (found == m_tasks.end())
            return false;
        found->second.state = da::BackgroundTaskState::Removed;
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::int32_t, da::SearchTaskInfo> m_tasks;
    std::map<std::int32_t, std::vector<da::BackgroundTaskState>> m_states;
};

}  // namespace vqtest
