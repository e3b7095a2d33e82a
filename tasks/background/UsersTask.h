#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

#include "common/threads/IBackgroundTask.h"
#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"

class IReporting;
namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
namespace da
{
struct BackgroundTaskInfo;
class IBackgroundTasksData;
}  // namespace da

namespace tasks
{

// The base of the users' background tasks (search, rule matching, resolving exclusions): runs the common
// thread body, the stop and removal protocol and the failure marking, and leaves the work to three
// operations of the subclass. Writing the final states and the progress is the subclass's job; the base
// writes only the failed state and, on removal, the deletion.
class UsersTask : public utils::IBackgroundTask
{
public:
    // restart: the work begins again from the start instead of continuing from its stored progress. The
    // base reads and writes the stored task through storedTasks, one object per call; the subclass's work
    // reaches further, through suppliers of its own. The time source's wall clock measures each run for
    // finish; it must outlive the task.
    UsersTask(int id, bool restart, da::DataAreaSupplier<da::IBackgroundTasksData> storedTasks, IReporting& reporting,
              const utils::ConfigurationManager& configuration, const utils::ITimeSource& time);

    std::shared_future<int> requestStop(bool remove) override;
    void rearm() override;
    void threadBody(FinishedCallback onFinished) override;

    // As rearm, and whether the task goes on: false once its thread has left its loop, when only a new
    // task object can run the work again.
    bool tryRearm();

protected:
    // One short step of the work, on the task's thread without the task lock: true while more remains. A
    // stop request is seen only between two steps.
    virtual bool runLoopBody() = 0;
    // Prepares a run from the stored task, once before the first step; not called when no task is stored.
    virtual void initialize(da::BackgroundTaskInfo* info, bool restart) = 0;
    // Ends a run, also a stopped one (then with the task lock held: it must not call requestStop or rearm).
    virtual void finish(utils::Ticks elapsed) = 0;

    // The stored tasks' area of a new object.
    std::shared_ptr<da::IBackgroundTasksData> storedTasks() const { return m_storedTask(); }
    IReporting& reporting() const noexcept { return m_reporting; }
    const utils::ConfigurationManager& configuration() const noexcept { return m_configuration; }

private:
    bool runOnce();
    void markFailed();

    da::DataAreaSupplier<da::IBackgroundTasksData> m_storedTask;
    IReporting& m_reporting;
    const utils::ConfigurationManager& m_configuration;
    const utils::ITimeSource& m_time;

    std::mutex m_mutex;
    bool m_stop = false;
    bool m_restart;
    bool m_remove = false;
    // Set when the thread leaves its loop: from then on clearing the stop flag no longer lets it go on.
    bool m_loopEnded = false;
    std::promise<int> m_done;
    std::shared_future<int> m_doneFuture;
};

// The stored tasks' area of the objects a task's own supplier makes, for the base of that task.
template <class... Areas>
da::DataAreaSupplier<da::IBackgroundTasksData> storedTasksOf(da::DataAreasSupplier<Areas...> data)
{
    return [data = std::move(data)] { return std::get<std::shared_ptr<da::IBackgroundTasksData>>(data()); };
}

}  // namespace tasks
