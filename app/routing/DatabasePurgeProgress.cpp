/*
 * Turns the tasks' purge estimate for the current time into the web layer's progress value, and
 * passes a missing estimate on as an empty result.
 */
#include "app/routing/DatabasePurgeProgress.h"

#include "common/utils/ITimeSource.h"
#include "tasks/database/PurgeDurationStats.h"

namespace application
{

std::optional<web::PurgeProgress> estimatePurgeProgress(da::IDatabaseServerData& data)
{
    const std::optional<tasks::PurgeProgressEstimate> estimate =
        tasks::getPreviousPurgeDurations(data, utils::defaultTimeSource().now()).estimateProgress();
    if (!estimate)
        return std::nullopt;
    return web::PurgeProgress{estimate->percentDone, estimate->msLeft};
}

}  // namespace application
