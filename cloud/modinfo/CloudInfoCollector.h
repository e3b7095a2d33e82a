#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"

namespace utils
{
class ConfigurationManager;
}
namespace cloudutils
{
class IModuleInfoCache;
}
namespace cloudutils
{
class IModuleInfoStorage;
}
class IReporting;

namespace cloudutils
{
class ICloudUtils;
}

namespace cloudutils
{

// Keeps the stored reputation of known modules fresh. Its thread "Cloud Info Collector" asks the storage
// for the modules with stale reputation once per refill interval, queries the reputation service for
// them in batches of at most MaxQueryQuota and hands each answer to the module information cache, which
// stores it. The console can wake it and wait until it has caught up. Settings, section "Repunet":
// Enabled (true), MaxQueryQuota (1000), DatabaseUpdateInterval (900 s).
class CloudInfoCollector
{
public:
    // The longest wait of waitForPendingUpdates (tests shorten it).
    struct Options
    {
        std::chrono::steady_clock::duration pendingWait = std::chrono::seconds(60);
    };

    // The time source gives the refills' and timing lines' wall clock and paces the thread's and the
    // waiters' waits; it must outlive the collector.
    explicit CloudInfoCollector(utils::ITimeSource& time);
    CloudInfoCollector(utils::ITimeSource& time, Options options);
    // Stops the thread when it still runs.
    ~CloudInfoCollector();

    CloudInfoCollector(const CloudInfoCollector&) = delete;
    CloudInfoCollector& operator=(const CloudInfoCollector&) = delete;

    // Set by the application before start; neither is owned.
    void setModuleInfoCache(cloudutils::IModuleInfoCache* cache) noexcept { m_cache = cache; }
    void setModuleInfoStorage(cloudutils::IModuleInfoStorage* storage) noexcept { m_storage = storage; }

    // Reads the settings, keeps the reputation client (also when disabled, for the cache's on-demand
    // lookups) and starts the thread when enabled. The sink, the configuration and the client must
    // outlive the collector. Throws std::system_error when the thread cannot be made.
    void start(IReporting& reporting, const utils::ConfigurationManager& configuration,
               cloudutils::ICloudUtils* cloudUtils);
    // Wakes the thread and waits until the pending modules are done: true when they are (or none were
    // pending, or a stop was requested), false when they were still pending after the wait.
    bool waitForPendingUpdates();
    // Adds the modules to those whose reputation is fetched next and wakes the thread, without waiting.
    // Nothing happens while the thread does not run (disabled, never started or stopping).
    void queueModules(const std::vector<utils::UniqueModuleIdentifier>& modules);
    // Ends the thread; a batch under way finishes first. Throws std::system_error when called from the
    // collector's own thread.
    void stop();

    // The reputation client kept by start; null before it.
    cloudutils::ICloudUtils* cloudUtils() const noexcept { return m_cloudUtils.load(); }
    bool started() const noexcept { return m_started; }

private:
    void run();
    void updateBatch(const std::vector<utils::UniqueModuleIdentifier>& batch);
    // Waits on the condition through the time source until `done` holds (true) or the steady deadline
    // passed (false).
    template <class Predicate>
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                   std::chrono::steady_clock::time_point deadline, Predicate done);

    utils::ITimeSource& m_time;
    Options m_options;
    bool m_started = false;
    bool m_stopRequested = false;
    IReporting* m_reporting = nullptr;
    bool m_enabled = false;
    std::int64_t m_maxBatch = 1000;
    utils::Ticks m_refillInterval{0};
    std::unordered_set<utils::UniqueModuleIdentifier> m_pendingModules;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::condition_variable m_done;
    std::atomic<cloudutils::ICloudUtils*> m_cloudUtils{nullptr};
    utils::TimePoint m_lastRefill{};
    cloudutils::IModuleInfoCache* m_cache = nullptr;
    cloudutils::IModuleInfoStorage* m_storage = nullptr;
};

}  // namespace cloudutils
