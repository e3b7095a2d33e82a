#pragma once

// A users' background task for the tests of the task manager and its routes: it counts to kSteps, one step
// per loop body, each step waiting for the test's permit, and keeps its position as the stored task's
// current object id. Header-only, for test programs that link the tasks library.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "db/access/DataAreaSupplier.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IDataAccessFactory.h"
#include "db/access/SearchTaskInfo.h"
#include "support/RealTime.h"
#include "tasks/background/IBackgroundTaskFactory.h"
#include "tasks/background/UsersTask.h"

namespace vqtest
{

constexpr int kSteps = 5;

// What the test tasks share with the test: the steps they may take, and what they did.
struct Lab
{
    std::mutex mutex;
    std::condition_variable changed;
    int permits = 0;
    bool open = false;
    bool holdFinish = false;
    bool failStep = false;
    std::vector<std::string> journal;
    std::atomic<int> objects{0};

    void note(const std::string& entry)
    {
        std::lock_guard lock(mutex);
        journal.push_back(entry);
        changed.notify_all();
    }
    bool has(const std::string& entry)
    {
        std::lock_guard lock(mutex);
        return std::find(journal.begin(), journal.end(), entry) != journal.end();
    }
    void grant(int steps)
    {
        std::lock_guard lock(mutex);
        permits += steps;
        changed.notify_all();
    }
    void openAll()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void releaseFinish()
    {
        std::lock_guard lock(mutex);
        holdFinish = false;
        changed.notify_all();
    }
    void takeStep()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open || permits > 0; });
        if (!open)
            --permits;
    }
    void waitForFinishRelease()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !holdFinish; });
    }
};

// Counts to kSteps, one step per loop body, keeping its position as the stored task's current object id.
class CountingTask : public tasks::UsersTask
{
public:
    CountingTask(int id, bool restart, da::DataAreaSupplier<da::IBackgroundTasksData> storedTasks, IReporting& log,
                 const utils::ConfigurationManager& configuration, Lab& lab)
        : UsersTask(id, restart, std::move(storedTasks), log, configuration, vqtest::realTime()), m_lab(lab)
    {
        ++m_lab.objects;
    }

    // Notes the stop request once the task has it: from then on the task ends at the close of its current step.
    std::shared_future<int> requestStop(bool remove) override
    {
        std::shared_future<int> done = UsersTask::requestStop(remove);
        m_lab.note("stop " + std::to_string(id()));
        return done;
    }

protected:
    void initialize(da::BackgroundTaskInfo* info, bool restart) override
    {
        if (!restart)
        {
            if (const auto* search = dynamic_cast<da::SearchTaskInfo*>(info))
                m_position = search->currentObjectId;
        }
        m_lab.note("init " + std::to_string(id()) + " restart=" + std::to_string(restart) +
                   " from=" + std::to_string(m_position));
    }

    bool runLoopBody() override
    {
        // From here on a stop asked for is seen only once this step has ended.
        m_lab.note("begin " + std::to_string(id()) + " " + std::to_string(m_position + 1));
        m_lab.takeStep();
        if (m_lab.failStep)
            throw std::runtime_error("disk full");
        ++m_position;
        da::SearchTaskInfo progress;
        progress.taskId = id();
        progress.currentObjectId = m_position;
        progress.progress = static_cast<std::uint32_t>(m_position * 100 / kSteps);
        storedTasks()->updateBackgroundTaskProgress(progress);
        m_lab.note("step " + std::to_string(id()) + " " + std::to_string(m_position));
        return m_position < kSteps;
    }

    void finish(utils::Ticks) override
    {
        if (m_position >= kSteps)
            storedTasks()->setBackgroundTaskState(id(), da::BackgroundTaskState::Completed, nullptr);
        m_lab.note("finish " + std::to_string(id()));
        m_lab.waitForFinishRelease();
    }

private:
    Lab& m_lab;
    std::int64_t m_position = 0;
};

class CountingFactory : public tasks::IBackgroundTaskFactory
{
public:
    // The tasks keep their progress in the stored tasks of the factory's objects.
    CountingFactory(Lab& lab, da::IDataAccessFactory& factory)
        : m_lab(lab), m_storedTasks(da::supplyDataArea<da::IBackgroundTasksData>(factory))
    {
    }
    // The tasks keep their progress in the stored tasks the supplier gives.
    CountingFactory(Lab& lab, da::DataAreaSupplier<da::IBackgroundTasksData> storedTasks)
        : m_lab(lab), m_storedTasks(std::move(storedTasks))
    {
    }
    std::unique_ptr<utils::IBackgroundTask> create(int id, bool restart, IReporting& log,
                                                   const utils::ConfigurationManager& configuration) override
    {
        return std::make_unique<CountingTask>(id, restart, m_storedTasks, log, configuration, m_lab);
    }

private:
    Lab& m_lab;
    da::DataAreaSupplier<da::IBackgroundTasksData> m_storedTasks;
};

}  // namespace vqtest
