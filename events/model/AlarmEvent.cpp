/*
 * Scores agent severities by exact match, so 0, negative levels and 4 all give 0.
 */
#include "events/model/AlarmEvent.h"

namespace events
{

std::int32_t AlarmEvent::severityScoreOfAgentSeverity(std::int64_t severity)
{
    switch (severity)
    {
    case 1:
        return 20;
    case 2:
        return 55;
    case 3:
        return 85;
    default:
        return 0;
    }
}

}  // namespace events
