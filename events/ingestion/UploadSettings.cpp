/*
 * Turns configuration values into one plain settings object, so that later code reads ready
 * numbers instead of paths. Each value is looked up under its path with a fallback. The upload
 * waits and the size, queue and backlog limits are then kept at zero or above and converted to the
 * unit of their member. The cycle size has to be read before the queue limit, whose fallback is
 * derived from it.
 */
#include "events/ingestion/UploadSettings.h"

#include <algorithm>

#include "common/config/ConfigurationManager.h"

namespace events
{

UploadSettings UploadSettings::read(const utils::ConfigurationManager& configuration)
{
    UploadSettings settings;
    settings.maxBundlesPerCycle = configuration.getIntAtPath("Server.MaximumBundlesProcessedOnce", 10);
    settings.machineStorageLimitFactor = configuration.getDouble("Server.MachineStorageLimitFactor", 0.05);
    settings.reportPerfStats = configuration.getBoolAtPath("Server.ReportPerfStats", false);
    settings.forceReevaluation = configuration.getBoolAtPath("Server.ForceRuleEngineReevaluation", false);
    settings.dropForeignDatabase = configuration.getBoolAtPath("Server.DropEventsNotMatchingDatabaseId", false);
    settings.reevaluateOutdated = configuration.getBoolAtPath("Server.ReevaluateEventsEvaluatedWithOutdatedData", true);
    settings.dropOlderThanRetention = configuration.getBoolAtPath("Server.DropEventsOlderThanDataRetention", true);
    settings.excludeRemovedMachines = configuration.getBoolAtPath("Server.ExcludeRemovedMachinesObjects", true);
    settings.vqrSpeedUpDuration = configuration.getDurationAtPath("Server.VqrSpeedUpDuration", std::chrono::seconds(5));
    settings.maxProcessDepth = configuration.getIntAtPath("Common.MaxProcessDepth", 2000);
    // Waits on the listener's threads: never unbounded, never negative.
    const auto bounded = [&](const char* path, utils::Ticks fallback) {
        // Clamps after the lookup, so a configured -3 seconds becomes a zero wait.
        return std::max(utils::Ticks{0}, configuration.getDurationAtPath(path, fallback));
    };
    // The fallback is the value the member already holds from its initializer, so these three
    // defaults live in the header alone.
    settings.admissionWait = bounded("Server.UploadAdmissionWait", settings.admissionWait);
    settings.synchronousWait = bounded("Server.SynchronousUploadWait", settings.synchronousWait);
    settings.queueWait = bounded("Server.UploadQueueWait", settings.queueWait);
    const std::int64_t bodiesMegabytes = configuration.getIntAtPath("Server.UploadBodiesInMemoryMB", 256);
    // Clamped before the cast, since a negative number would wrap to a huge unsigned limit; the
    // shift by 20 turns megabytes into bytes, so 256 gives 268435456.
    settings.bodiesInMemoryLimit = static_cast<std::uint64_t>(std::max<std::int64_t>(bodiesMegabytes, 0)) << 20;
    // Three cycles' worth by default.
    const std::int64_t queued = configuration.getIntAtPath("Server.MaximumBundlesQueuedPerMachine",
                                                           3 * std::max(settings.maxBundlesPerCycle, 1));
    // With 10 bundles a cycle the fallback is 30; with 0 or less the inner max makes it 3, not 0,
    // which would mean no limit.
    settings.maxQueuedBundlesPerComputer = static_cast<std::size_t>(std::max<std::int64_t>(queued, 0));
    const int backlogSeconds =
        configuration.getIntAtPath("Server.UploadBacklogSeconds", static_cast<int>(kDefaultBacklogSeconds.count()));
    settings.backlogSeconds = std::chrono::seconds(std::max(backlogSeconds, 0));
    const std::int64_t floorMegabytes = configuration.getIntAtPath("Server.UploadBacklogFloorMB", 4);
    settings.backlogFloor = static_cast<std::uint64_t>(std::max<std::int64_t>(floorMegabytes, 0)) << 20;
    return settings;
}

}  // namespace events
