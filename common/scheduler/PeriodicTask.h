#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "common/utils/Ticks.h"

class IReporting;

namespace utils
{
class ITimeSource;
}

namespace utils
{

// One piece of recurring work. Each run gets a thread of its own, so a slow task delays neither the
// scheduler nor the other tasks; a run that falls due while the previous one is active is skipped.
class PeriodicTask
{
public:
    using Function = std::function<void()>;

    // interval in ticks of 100 ns; initialRun, when not empty, is started quietly once the task is added.
    // `clock` serves the task until the scheduler it joins hands over its own (normally the same one).
    PeriodicTask(Function body, IReporting& reporting, std::string name, Function initialRun, utils::Ticks interval,
                 utils::TimePoint firstRun, utils::ITimeSource& clock);
    // The same with the first run at once when the task is added, on the clock of the scheduler it joins.
    PeriodicTask(Function body, IReporting& reporting, std::string name, Function initialRun, utils::Ticks interval,
                 utils::ITimeSource& clock);
    // Waits for the last run to end. A run that uses members of a derived class must have ended before those
    // members go, which this destructor comes too late for: owners call waitForRun() first (the scheduler does).
    virtual ~PeriodicTask();

    // Blocks until the current run, if any, has ended; called from the run itself it returns at once.
    void waitForRun();

    PeriodicTask(const PeriodicTask&) = delete;
    PeriodicTask& operator=(const PeriodicTask&) = delete;

    const char* getName() const { return m_name.c_str(); }
    // The name as compared by the scheduler's lookups: the text before its first NUL character.
    std::string_view lookupName() const;

    utils::Ticks interval() const { return m_interval; }
    void setInterval(utils::Ticks interval) { m_interval = interval; }
    std::optional<utils::TimePoint> firstRun() const { return m_firstRun; }
    void setLogRuns(bool logRuns) { m_logRuns = logRuns; }
    bool isRunning() const { return m_running; }

    // Places the first run at `timeOfDay` after local midnight today, or after as many intervals as it
    // takes to lie no earlier than now. PeriodicTaskStartError when that time has passed and the
    // interval cannot move it forward.
    void scheduleFirstRun(utils::Ticks timeOfDay);

    // Starts one run of `function` (the body or the initial run) on the task's thread; skipped while a
    // run is active. quiet leaves out the start and finish lines.
    void startExecution(const Function& function, bool quiet);

    // The clocks the task reads; the scheduler hands over its own when the task is added.
    void setClock(utils::ITimeSource& clock) { m_clock = &clock; }

    // True when the run thread calling it belongs to this task.
    bool isOwnRunThread() const;

    const Function& body() const { return m_body; }
    const Function& initialRun() const { return m_initialRun; }

protected:
    IReporting& reporting() const;
    // The clocks set last: the constructor's until the scheduler hands over its clock.
    utils::ITimeSource& clock() const { return *m_clock; }

private:
    void execute(const Function& function, bool quiet);

    IReporting& m_reporting;
    Function m_initialRun;
    Function m_body;
    utils::Ticks m_interval;
    std::optional<utils::TimePoint> m_firstRun;
    std::string m_name;
    bool m_logRuns = true;
    std::atomic<bool> m_running{false};
    std::thread m_executionThread;
    std::atomic<std::thread::id> m_runThreadId{};
    utils::ITimeSource* m_clock;
};

// Decides whether an exception that left a task body is a database error, which is logged as such.
// The database layer installs it; the default knows no database errors.
using DatabaseErrorClassifier = bool (*)(const std::exception&);
void setDatabaseErrorClassifier(DatabaseErrorClassifier classifier);

}  // namespace utils
