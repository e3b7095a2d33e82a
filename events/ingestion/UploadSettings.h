#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "common/utils/Ticks.h"

namespace utils
{
class ConfigurationManager;
}

namespace events
{

// The upload handler's settings that are read once, when it is built.
struct UploadSettings
{
    int maxBundlesPerCycle = 10;
    double machineStorageLimitFactor = 0.05;
    bool reportPerfStats = false;
    bool forceReevaluation = false;
    bool dropForeignDatabase = false;
    bool reevaluateOutdated = true;
    bool dropOlderThanRetention = true;
    bool excludeRemovedMachines = true;
    utils::Ticks vqrSpeedUpDuration = std::chrono::seconds(5);
    int maxProcessDepth = 2000;
    // How long an upload waits for its computer's earlier upload to finish admission.
    utils::Ticks admissionWait = std::chrono::seconds(30);
    // How long a synchronous upload waits for its bundle's processing.
    utils::Ticks synchronousWait = std::chrono::minutes(5);
    // How long storing waits for room in the Server Pool's queue before the task goes to the front.
    utils::Ticks queueWait = std::chrono::seconds(5);
    // Bytes of admitted bundles kept in memory until they are processed; past it a stored bundle is read
    // back from storage when its turn comes, so that a backlog waits on disk rather than in memory.
    std::uint64_t bodiesInMemoryLimit = 256ull << 20;
    // Bundles of one computer that may wait for processing before its next upload is answered 503; none
    // when 0. A computer this far behind is asked to keep its data until the cycles have caught up, so that
    // the processors go to storing what waits rather than to taking in more than they can store.
    std::size_t maxQueuedBundlesPerComputer = 30;
    // Seconds of processing, at the rate it has stored lately, that the bundles of all computers waiting
    // for processing may hold before uploads are answered 503 (none when 0), and the bytes that may
    // always wait: the backlog stays one that processing stores soon and a shutdown drains quickly.
    // By default five: what a minute of uploads beyond the rate leaves is stored within ten seconds of its
    // end, also as the rate falls while the last cycles finish, and the writers still never run dry.
    static constexpr std::chrono::seconds kDefaultBacklogSeconds{5};
    std::chrono::seconds backlogSeconds{kDefaultBacklogSeconds};
    std::uint64_t backlogFloor = 4ull << 20;

    static UploadSettings read(const utils::ConfigurationManager& configuration);
};

}  // namespace events
