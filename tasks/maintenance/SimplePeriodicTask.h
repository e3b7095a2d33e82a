#pragma once

#include <string>
#include <utility>

#include "tasks/database/ClockedPeriodicTask.h"

namespace tasks
{

// A periodic task whose whole work is the run() of a Details object it owns.
template <typename Details>
class SimplePeriodicTask final : public ClockedPeriodicTask
{
public:
    // The first run is due at once.
    template <typename... Args>
    SimplePeriodicTask(IReporting& reporting, std::string name, utils::Ticks interval, utils::ITimeSource& clock,
                       Args&&... detailsArguments)
        : ClockedPeriodicTask([this] { m_details.run(); }, reporting, std::move(name), interval, clock.now(), clock),
          m_details(std::forward<Args>(detailsArguments)...)
    {
    }

    // A run reads the details: it must have ended before they go.
    ~SimplePeriodicTask() override { waitForRun(); }

    Details& details() noexcept { return m_details; }

private:
    Details m_details;
};

}  // namespace tasks
