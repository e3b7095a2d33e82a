/*
 * Executes a task's function on a separate thread for each run, one run at a time. startExecution
 * drops a call made while m_running is set, and otherwise starts execute(), which wraps the
 * function in trace events, timing and log lines and stops its exceptions from leaving the thread.
 * m_runThreadId names the thread of the current run, so that a removal made from inside the run
 * can be told from one made outside.
 */
#include "common/scheduler/PeriodicTask.h"

#include <chrono>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/scheduler/IPeriodicTaskTracer.h"
#include "common/scheduler/PeriodicTaskStartError.h"
#include "common/system/ThreadName.h"
#include "common/trace/PeriodicTaskTraceWriter.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TimestampText.h"

namespace utils
{

namespace
{

// Times in the scheduler's log lines: local time with milliseconds.
std::string taskLogTime(utils::TimePoint time)
{
    return utils::formatTimestamp(time, "{:%Y-%m-%d %H:%M:%S}", true, true);
}

// Null until one is set; failures of a run are then logged as plain errors. Both pointers are
// atomic because run threads read them while another thread may set them.
std::atomic<DatabaseErrorClassifier> databaseErrorClassifier{nullptr};
std::atomic<utils::IPeriodicTaskTracer*> periodicTaskTracer{nullptr};

}  // namespace

void setDatabaseErrorClassifier(DatabaseErrorClassifier classifier)
{
    databaseErrorClassifier = classifier;
}

void setPeriodicTaskTracer(utils::IPeriodicTaskTracer* tracer)
{
    periodicTaskTracer = tracer;
}

utils::IPeriodicTaskTracer* getPeriodicTaskTracer()
{
    static trace::PeriodicTaskTraceWriter programTracer;
    // Read once, so that the test and the returned pointer agree even if the tracer is replaced
    // meanwhile.
    utils::IPeriodicTaskTracer* tracer = periodicTaskTracer;
    return tracer != nullptr ? tracer : &programTracer;
}

PeriodicTask::PeriodicTask(Function body, IReporting& reporting, std::string name, Function initialRun,
                           utils::Ticks interval, utils::TimePoint firstRun, utils::ITimeSource& clock)
    : m_reporting(reporting),
      m_initialRun(std::move(initialRun)),
      m_body(std::move(body)),
      m_interval(interval),
      m_firstRun(firstRun),
      m_name(std::move(name)),
      m_clock(&clock)
{
}

PeriodicTask::PeriodicTask(Function body, IReporting& reporting, std::string name, Function initialRun,
                           utils::Ticks interval, utils::ITimeSource& clock)
    : m_reporting(reporting),
      m_initialRun(std::move(initialRun)),
      m_body(std::move(body)),
      m_interval(interval),
      m_name(std::move(name)),
      m_clock(&clock)
{
}

PeriodicTask::~PeriodicTask()
{
    if (!m_executionThread.joinable())
        return;
    // A run cannot wait for itself; it is about to end on its own.
    if (m_executionThread.get_id() == std::this_thread::get_id())
        m_executionThread.detach();
    else
        m_executionThread.join();
}

// After the join the thread is no longer joinable, so a second call and the destructor return at
// once. Called from the run itself, it returns without waiting.
void PeriodicTask::waitForRun()
{
    if (m_executionThread.joinable() && m_executionThread.get_id() != std::this_thread::get_id())
        m_executionThread.join();
}

std::string_view PeriodicTask::lookupName() const
{
    // The name ends at its first null byte here, just as it does for the tracer, which gets it as
    // a C string. The view points into m_name and lives no longer than the task.
    return std::string_view(m_name.c_str());
}

bool PeriodicTask::isOwnRunThread() const
{
    // Between runs the stored id is the default one, which equals no running thread's id, so the
    // answer is false.
    return m_runThreadId.load() == std::this_thread::get_id();
}

IReporting& PeriodicTask::reporting() const
{
    return m_reporting;
}

void PeriodicTask::scheduleFirstRun(utils::Ticks timeOfDay)
{
    const utils::TimePoint now = m_clock->now();
    const auto nowSeconds =
        static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count());
    utils::TimePoint first = utils::localMidnightPlus(timeOfDay, nowSeconds);

    // A time still ahead is kept as it is, without a look at the interval; addTask refuses one
    // that is not positive.
    if (first < now)
    {
        if (m_interval.count() <= 0)
        {
            if (m_interval.count() == 0)
                throw utils::PeriodicTaskStartError(fmt::format(
                    "Task {} couldn't start because value of scheduled Time for execution of {} task is set to "
                    "valuebefore current time {} and time interval of the task is set to 0s",
                    lookupName(), taskLogTime(first), taskLogTime(now)));
            // A negative interval would move the time further back on every step.
            throw utils::PeriodicTaskStartError(
                fmt::format("Task {} couldn't start because its time interval is negative", lookupName()));
        }
        // Whole intervals at once: stepping one by one would take long for short intervals.
        const auto missed = (now - first).count();
        // Rounded up to the first time not before now: for 02:00 with an interval of 1 h, at 04:30
        // the 2.5 missed hours make 3 steps and give 05:00, while at exactly 04:00 they make 2 and
        // give 04:00.
        const auto steps = (missed + m_interval.count() - 1) / m_interval.count();
        first += utils::Ticks(steps * m_interval.count());
    }

    reporting().info("{} sheduled at: {}", lookupName(), taskLogTime(first));
    m_firstRun = first;
}

void PeriodicTask::startExecution(const Function& function, bool quiet)
{
    if (m_running)
    {
        reporting().debug("Periodic task {} execution is skipped - it is already running", lookupName());
        return;
    }
    // The previous run has cleared m_running as its last step, so this join is short. It is needed
    // because assigning to a std::thread that is still joinable ends the process.
    if (m_executionThread.joinable())
        m_executionThread.join();

    // Set before the thread exists, so that there is no gap in which a started run still looks
    // idle.
    m_running.exchange(true);
    try
    {
        // The thread gets a reference, not a copy, so the function must outlive the run.
        m_executionThread = std::thread(&PeriodicTask::execute, this, std::cref(function), quiet);
    }
    catch (const std::system_error& e)
    {
        // No execute() will run to clear the flag, and left set it would make every later run be
        // skipped.
        m_running.exchange(false);
        reporting().errorWithException(e, "Thread of periodic task could not be created");
    }
}

void PeriodicTask::execute(const Function& function, bool quiet)
{
    // Set before the function is called, so that isOwnRunThread is already right when the function
    // removes its own task.
    m_runThreadId = std::this_thread::get_id();
    const std::string threadName = fmt::format("Periodic Task \"{}\"", lookupName());
    utils::setThreadName(utils::currentThreadId(), threadName.c_str());

    utils::IPeriodicTaskTracer* tracer = utils::getPeriodicTaskTracer();
    // Decided once per run, so that a start event gets its stop event even if the trace session
    // ends in between.
    const bool traced = tracer != nullptr && tracer->taskRunsEnabled();
    if (traced)
        tracer->taskRunStarted(m_name.c_str());

    IReporting& log = reporting();
    const auto started = m_clock->steadyNow();
    if (m_logRuns && !quiet)
        log.debug("Periodic task {} is starting", lookupName());

    try
    {
        function();
        if (m_logRuns)
        {
            // Measured on the steady clock, so setting the wall clock does not distort it: 1234 ms
            // is written as 1.234 and 5 ms as 0.005.
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_clock->steadyNow() - started).count();
            if (!quiet)
                log.debug("Periodic task {} has finished in {}.{:03} seconds", lookupName(), elapsed / 1000,
                          elapsed % 1000);
        }
    }
    catch (const std::exception& e)
    {
        // Copied first, so that the null test and the call use the same pointer. The error ends
        // only this run; the scheduler has already queued the next one or goes on to do so.
        const DatabaseErrorClassifier isDatabaseError = databaseErrorClassifier;
        if (isDatabaseError != nullptr && isDatabaseError(e))
            log.errorWithException(e, "Periodic task {} database error.", lookupName());
        else
            log.errorWithException(e, "Periodic task {} error.", lookupName());
    }
    catch (...)
    {
        // Not even a std::exception: still never let it end the process from a task thread.
        log.error("Periodic task {} error.. Unknown exception", lookupName());
    }

    // The run's trace ends before the task is seen as idle, so the Stop event is never late.
    if (traced)
        tracer->taskRunStopped();
    // The id is cleared before m_running, which comes last because startExecution takes a cleared
    // flag to mean that this thread is about to end and joins it.
    m_runThreadId = std::thread::id();
    m_running.exchange(false);
}

}  // namespace utils
