/*
 * Folds one record of a module into another, field by field, so that records can be summed in a
 * group entry one after another.
 */
#include "eventwriter/delayed/ModuleSeenData.h"

#include <algorithm>

namespace eventwriter
{

void ModuleSeenData::merge(const ModuleSeenData& other)
{
    if (other.sightings)
    {
        if (!sightings)
        {
            sightings = other.sightings;
        }
        else
        {
            if (other.sightings->first < sightings->first)
            {
                // The time and its process move together, even when the process is absent. Merging
                // first 50, last 150 without a process into first 100, last 200 with process 7
                // gives first 50, last 200 and no process.
                sightings->first = other.sightings->first;
                sightings->processId = other.sightings->processId;
            }
            else if (!sightings->processId)
            {
                sightings->processId = other.sightings->processId;
            }
            sightings->last = std::max(sightings->last, other.sightings->last);
        }
    }
    firstRegistered = std::min(firstRegistered, other.firstRegistered);
    if (other.signType)
        signType = other.signType;
    if (other.latestModuleEvent)
        latestModuleEvent =
            latestModuleEvent ? std::max(*latestModuleEvent, *other.latestModuleEvent) : *other.latestModuleEvent;
}

}  // namespace eventwriter
