#pragma once

#include <string>

#include "common/scheduler/PeriodicTask.h"
#include "common/utils/ITimeSource.h"

namespace tasks
{

// A periodic task whose runs read the time from the same clocks the scheduler uses, so that tests drive
// both with one fake clock.
class ClockedPeriodicTask : public utils::PeriodicTask
{
public:
    ClockedPeriodicTask(Function body, IReporting& reporting, std::string name, utils::Ticks interval,
                        utils::TimePoint firstRun, utils::ITimeSource& clock)
        : utils::PeriodicTask(std::move(body), reporting, std::move(name), {}, interval, firstRun, clock),
          m_clock(&clock)
    {
    }

    // Hands the clocks to the runs and to the scheduling alike.
    void useClock(utils::ITimeSource& clock)
    {
        m_clock = &clock;
        utils::PeriodicTask::setClock(clock);
    }

protected:
    utils::ITimeSource& clock() const { return *m_clock; }
    utils::TimePoint now() const { return m_clock->now(); }
    IReporting& log() const { return reporting(); }

private:
    utils::ITimeSource* m_clock;
};

}  // namespace tasks
