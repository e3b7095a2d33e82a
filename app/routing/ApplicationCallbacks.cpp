#include "app/routing/ApplicationCallbacks.h"

#include "common/scheduler/IPeriodicScheduler.h"

namespace application
{

std::function<void()> makeIncidentUpdatesTrigger(IPeriodicScheduler& scheduler,
                                                 std::function<utils::TimePoint()> clock)
{
    if (!clock)
        clock = &utils::nowTicks;
    return [&scheduler, clock = std::move(clock)]() {
        scheduler.advanceTask(incidentUpdatesTaskName, clock() + utils::Ticks(utils::kTicksPerSecond));
    };
}

}  // namespace application
