/*
 * Holds the tasks in a list sorted by due time, and one thread sleeps until the front entry is
 * due, starts its run and puts it back one interval later. Callers and that thread share the list
 * under m_mutex, and a new front entry wakes the thread. Runs take place on the tasks' own threads
 * and may call the scheduler, so a task is destroyed outside the mutex. A task removed by its own
 * run waits in m_retired until that run is over.
 */
#include "common/scheduler/PeriodicScheduler.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/scheduler/PeriodicTaskStartError.h"
#include "common/system/ThreadName.h"
#include "common/utils/DurationText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TimestampText.h"

namespace utils
{

namespace
{

// Times in the scheduler's log lines: local time with milliseconds.
std::string schedulerLogTime(utils::TimePoint time)
{
    return utils::formatTimestamp(time, "{:%Y-%m-%d %H:%M:%S}", true, true);
}

// One day. A longer wait is cut to this; the loop in threadMain then finds the task not yet due
// and waits again.
constexpr std::int64_t maxWaitMs = 86'400'000;

// time + interval without overflow: placeholder intervals are the largest tick count.
utils::TimePoint addSaturated(utils::TimePoint time, utils::Ticks interval)
{
    const auto room = utils::TimePoint::max() - time;
    // With 5 ticks left before max() and an interval of 10, the result is max() instead of a
    // wrapped time in the past, which would make the task due at once.
    if (interval >= room)
        return utils::TimePoint::max();
    return time + interval;
}

}  // namespace

PeriodicScheduler::PeriodicScheduler(IReporting& reporting, utils::ITimeSource& clock)
    : m_reporting(reporting), m_clock(clock)
{
}

PeriodicScheduler::~PeriodicScheduler()
{
    {
        // The flag is set under the mutex so that the thread cannot test it, miss the notification
        // and then go to sleep for good.
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        m_wakeUp.notify_all();
    }
    // The thread exists only once a task has been added.
    if (m_thread.joinable())
        m_thread.join();

    // Destroying a task waits for its run; that happens outside the mutex so that a run which calls the
    // scheduler meanwhile does not deadlock. Runs may add tasks while we wait, hence the loop.
    for (;;)
    {
        std::vector<Entry> tasks;
        std::vector<std::unique_ptr<PeriodicTask>> retired;
        {
            std::lock_guard lock(m_mutex);
            tasks.swap(m_tasks);
            retired.swap(m_retired);
        }
        if (tasks.empty() && retired.empty())
            break;
        // The runs end while the whole task object still exists: a derived task's run reads its own members.
        for (Entry& entry : tasks)
            entry.task->waitForRun();
        for (auto& task : retired)
            task->waitForRun();
    }
}

IReporting& PeriodicScheduler::reporting() const
{
    return m_reporting;
}

void PeriodicScheduler::insert(Entry entry)
{
    const auto less = [](const Entry& a, const Entry& b) {
        if (a.time != b.time)
            return a.time < b.time;
        // Entries due at the same time are ordered by address; std::less gives a total order even
        // for unrelated pointers, which a plain < does not promise.
        return std::less<PeriodicTask*>()(a.task.get(), b.task.get());
    };
    const auto position = std::lower_bound(m_tasks.begin(), m_tasks.end(), entry, less);
    // Worked out before the insertion, which invalidates the iterator. Only a new front entry
    // changes how long the thread has to sleep.
    const bool first = position == m_tasks.begin();
    m_tasks.insert(position, std::move(entry));
    if (first)
        m_wakeUp.notify_all();
}

std::vector<PeriodicScheduler::Entry>::iterator PeriodicScheduler::findEntry(std::string_view name)
{
    // The list is in time order, so among tasks sharing a name this finds the one due soonest.
    // Call it with the mutex held; the iterator is good only until the list changes.
    return std::find_if(m_tasks.begin(), m_tasks.end(),
                        [name](const Entry& entry) { return entry.task->lookupName() == name; });
}

std::vector<std::unique_ptr<PeriodicTask>> PeriodicScheduler::takeFinishedRetired()
{
    std::vector<std::unique_ptr<PeriodicTask>> finished;
    for (auto it = m_retired.begin(); it != m_retired.end();)
    {
        if (!(*it)->isRunning())
        {
            finished.push_back(std::move(*it));
            it = m_retired.erase(it);
        }
        else
            ++it;
    }
    return finished;
}

void PeriodicScheduler::addTask(std::unique_ptr<PeriodicTask> task)
{
    if (!task)
        return;
    if (task->interval().count() <= 0)
        // Such a task would be due again at once after every run.
        throw utils::PeriodicTaskStartError(fmt::format("Task {} couldn't start because its time interval is set to {}",
                                                        task->lookupName(), utils::toDurationString(task->interval())));

    // Must precede the initial run, which reads the task's clock on another thread.
    task->setClock(m_clock);
    // The initial run starts on its own thread and is not waited for. If the first periodic run
    // falls due while it is still going, startExecution skips that one.
    if (task->initialRun())
        task->startExecution(task->initialRun(), true);

    // Declared before the lock so that it is destroyed after the mutex is released, and the
    // retired tasks with it.
    std::vector<std::unique_ptr<PeriodicTask>> finished;
    std::lock_guard lock(m_mutex);
    // Without a first run time the task is due at once. The time is read here because the next
    // line moves the task away.
    const utils::TimePoint time = task->firstRun().value_or(m_clock.now());
    insert(Entry{time, std::move(task)});
    // The first task starts the thread. Once the destructor has asked for a stop no new thread is
    // started, and a task added by a run that is still ending is collected by the destructor's
    // loop.
    if (!m_thread.joinable() && !m_stopRequested)
        m_thread = std::thread(&PeriodicScheduler::threadMain, this);
    finished = takeFinishedRetired();
}

void PeriodicScheduler::rescheduleTask(std::string_view name, utils::TimePoint time)
{
    std::lock_guard lock(m_mutex);
    const auto it = findEntry(name);
    if (it == m_tasks.end())
    {
        reporting().debug("Task {} called to be rescheduled not found in the task queue.", name);
        return;
    }
    // Taken out and inserted again, since changing the time in place would break the sort order
    // that insert() relies on.
    Entry entry{time, std::move(it->task)};
    m_tasks.erase(it);
    insert(std::move(entry));
}

void PeriodicScheduler::advanceTask(std::string_view name, utils::TimePoint time)
{
    std::lock_guard lock(m_mutex);
    const auto it = findEntry(name);
    // With the next run at 12:00, a call for 11:50 moves it, while 12:00 or 12:10 changes nothing.
    // An unknown name is ignored without a log line.
    if (it == m_tasks.end() || it->time <= time)
        return;
    Entry entry{time, std::move(it->task)};
    m_tasks.erase(it);
    insert(std::move(entry));
}

void PeriodicScheduler::removeTask(std::string_view name)
{
    std::vector<std::unique_ptr<PeriodicTask>> removed;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_tasks.begin(); it != m_tasks.end();)
        {
            if (it->task->lookupName() != name)
            {
                ++it;
                continue;
            }
            // A run that removes its own task cannot wait for itself: keep the task until the run is over.
            if (it->task->isOwnRunThread())
                m_retired.push_back(std::move(it->task));
            else
                removed.push_back(std::move(it->task));
            it = m_tasks.erase(it);
        }
        auto finished = takeFinishedRetired();
        std::move(finished.begin(), finished.end(), std::back_inserter(removed));
    }
    // Destroyed here, after the mutex is released: a task's destructor waits for its run, and that run
    // may itself be calling the scheduler.
    removed.clear();
}

PeriodicTask* PeriodicScheduler::findTask(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    const auto it = findEntry(name);
    return it == m_tasks.end() ? nullptr : it->task.get();
}

void PeriodicScheduler::describeTasks()
{
    // The text is written with the mutex held, so a sink must not call the scheduler from
    // report().
    std::lock_guard lock(m_mutex);
    if (!reporting().passes(Info))
        return;
    std::string text = "Scheduled periodic tasks:\n";
    for (const auto& entry : m_tasks)
        text += fmt::format("- {} runs every {}\n", entry.task->lookupName(),
                            utils::toDurationString(entry.task->interval()));
    reporting().info("{}", text);
}

void PeriodicScheduler::threadMain()
{
    IReporting& log = reporting();
    log.debug("Periodic scheduler thread has been started");
    utils::setThreadName(utils::currentThreadId(), "Periodic Scheduler");

    std::unique_lock lock(m_mutex);
    while (!m_stopRequested)
    {
        // The end of a run does not wake this thread, so retired tasks are collected whenever it
        // comes round for another reason.
        if (!m_retired.empty())
        {
            auto finished = takeFinishedRetired();
            if (!finished.empty())
            {
                lock.unlock();
                finished.clear();
                lock.lock();
                // The list may have changed while the mutex was released, so everything is read
                // again.
                continue;
            }
        }

        if (m_tasks.empty())
        {
            m_clock.wait(lock, m_wakeUp, std::nullopt);
            continue;
        }

        const utils::TimePoint due = m_tasks.front().time;
        const utils::TimePoint now = m_clock.now();
        // For a task due in 1.2 ms the wait is 2 ms. A wait can also end early because of a new
        // front entry or a stop request, hence the fresh start of the loop after it.
        if (due > now)
        {
            // Rounded up, so that the thread never wakes just before the task is due.
            const auto waitMs =
                std::min<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count(), maxWaitMs);
            m_clock.wait(lock, m_wakeUp, std::chrono::milliseconds(waitMs));
            continue;
        }

        const utils::TimePoint now2 = m_clock.now();
        Entry entry = std::move(m_tasks.front());
        m_tasks.erase(m_tasks.begin());
        const auto delayMs = std::chrono::duration_cast<std::chrono::milliseconds>(now2 - due).count();
        // The due time had passed at the reading before, so this holds only if the wall clock was
        // set back between the two readings.
        if (now2 < due)
            log.critical("Fatal error in {} - negative timeDelay ({}ms) at local time {}.", entry.task->lookupName(),
                         delayMs, schedulerLogTime(now2));
        else if (delayMs > m_lateThresholdMs)
            log.debug("Periodic scheduler for {} is {}ms late, threshold is {}ms (now is {} / scheduled at {})",
                      entry.task->lookupName(), delayMs, m_lateThresholdMs, schedulerLogTime(now2),
                      schedulerLogTime(due));

        // The mutex stays held until the entry is back in the list, so a run that at once removes
        // or reschedules its own task waits for the mutex and then finds it.
        entry.task->startExecution(entry.task->body(), false);
        // Counted from the due time: a 10 s task due at 12:00:00 and started at 12:00:03 is next
        // due at 12:00:10. After a long delay the missed times come due one after another, and
        // those that meet a run in progress are skipped.
        entry.time = addSaturated(due, entry.task->interval());
        insert(std::move(entry));
    }
    lock.unlock();
    log.debug("Periodic scheduler thread has stopped");
}

}  // namespace utils
