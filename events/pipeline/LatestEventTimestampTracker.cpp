/*
 * Keeps a running maximum of event times, so events may arrive in any order.
 */
#include "events/pipeline/LatestEventTimestampTracker.h"

#include <algorithm>

#include "events/model/BaseEvent.h"

namespace events
{

bool LatestEventTimestampTracker::consume(BaseEvent& event)
{
    // A time before the clock's epoch has a negative count and leaves the initial 0 in place.
    m_latestTimestamp = std::max(m_latestTimestamp, event.timestamp.time_since_epoch().count());
    return true;
}

}  // namespace events
