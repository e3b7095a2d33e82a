/*
 * Keeps module reputation up to date from a background thread. Modules enter one pending set,
 * either queued by callers or read from the database as stale at each refill interval, and the
 * thread queries the cloud for them in batches and hands the answers to the cache. The mutex
 * guards the pending set and the started and stop flags, and it is released around database and
 * cloud calls. m_wake rouses the thread and m_done those waiting for an empty set. start has to
 * come before queueModules, which otherwise drops its modules.
 */
#include "cloud/modinfo/CloudInfoCollector.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "cloud/modinfo/IModuleInfoStorage.h"
#include "cloud/reputation/ICloudUtils.h"
#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/system/ThreadName.h"
#include "common/utils/ITimeSource.h"
#include "db/SQLException.h"
#include "db/statements/RetrySqlCall.h"

namespace cloudutils
{

namespace
{

constexpr const char* kCollectorRepunetSection = "Repunet";

using SteadyClock = std::chrono::steady_clock;

// now + interval, held at the clock's end instead of wrapping; now itself for an interval of 0 or less.
SteadyClock::time_point collectorDeadline(SteadyClock::time_point now, SteadyClock::duration interval)
{
    if (interval <= SteadyClock::duration::zero())
        return now;
    if (interval > SteadyClock::time_point::max() - now)
        return SteadyClock::time_point::max();
    return now + interval;
}

// "{}s{}ms" of a duration: whole seconds and the remaining milliseconds.
std::pair<std::int64_t, std::int64_t> collectorSecondsAndMilliseconds(utils::Ticks elapsed)
{
    // A clock set back during the measurement would give a negative span, which is shown as 0.
    // 2345 ms gives 2 and 345.
    const std::int64_t milliseconds = std::max<std::int64_t>(0, elapsed.count() / utils::kTicksPerMillisecond);
    return {milliseconds / 1000, milliseconds % 1000};
}

}  // namespace

// Returns true once done() holds and false at the deadline. The caller must hold the lock, under
// which done() is tested. The test comes first, so a condition already met succeeds even after the
// deadline, and the loop absorbs spurious wake-ups.
template <class Predicate>
bool CloudInfoCollector::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                                   std::chrono::steady_clock::time_point deadline, Predicate done)
{
    while (!done())
    {
        const auto now = m_time.steadyNow();
        if (now >= deadline)
            return false;
        // Rounded up, because a remainder of 0.4 ms cut down to 0 would make the loop spin until
        // the deadline.
        m_time.wait(lock, condition, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
    return true;
}

CloudInfoCollector::CloudInfoCollector(utils::ITimeSource& time) : CloudInfoCollector(time, Options{}) {}

CloudInfoCollector::CloudInfoCollector(utils::ITimeSource& time, Options options)
    : m_time(time), m_options(std::move(options))
{
}

CloudInfoCollector::~CloudInfoCollector()
{
    try
    {
        if (m_thread.joinable())
            stop();
    }
    catch (const std::exception&)
    {
        // Destroyed from its own thread: nothing left to do but let the thread end by itself.
        if (m_thread.joinable())
            m_thread.detach();
    }
}

void CloudInfoCollector::start(IReporting& reporting, const utils::ConfigurationManager& configuration,
                               cloudutils::ICloudUtils* cloudUtils)
{
    // A second start while the thread runs would leave a running thread unowned.
    if (m_thread.joinable())
        return;
    // The settings are stored before the thread is created, since run reads them without taking
    // the lock.
    m_reporting = &reporting;
    m_enabled = configuration.getBool(kCollectorRepunetSection, "Enabled", true);
    // A batch of no modules would never empty the pending set.
    m_maxBatch = std::max<std::int64_t>(1, configuration.getInt(kCollectorRepunetSection, "MaxQueryQuota", 1000));
    m_refillInterval = utils::Ticks(
        configuration.getSectionInt(kCollectorRepunetSection, "DatabaseUpdateInterval", 900) * utils::kTicksPerSecond);
    m_cloudUtils = cloudUtils;
    {
        std::lock_guard lock(m_mutex);
        m_started = true;
        // Clearing the flag lets the collector be started again after a stop.
        m_stopRequested = false;
    }
    if (m_enabled)
    {
        m_thread = std::thread([this] {
            // An exception leaving a thread's function would terminate the process, so it is
            // logged here and the thread ends.
            try
            {
                run();
            }
            catch (const std::exception&)
            {
                utils::logCaughtException(*m_reporting, "Cloud info collection failure");
                m_done.notify_all();
            }
        });
        reporting.info("Repunet info collector has started");
    }
    else
    {
        reporting.info("Repunet info collector is disabled");
    }
}

void CloudInfoCollector::run()
{
    utils::setThreadName(0, "Cloud Info Collector");
    std::unique_lock lock(m_mutex);
    while (true)
    {
        const utils::TimePoint now = m_time.now();
        if (now - m_lastRefill >= m_refillInterval)
        {
            // Set before the query, so a failing database is asked again only after a full
            // interval.
            m_lastRefill = now;
            // The database is asked without the lock, so that waiters are never held up by it; only this
            // thread changes the set.
            std::unordered_set<utils::UniqueModuleIdentifier> stale;
            lock.unlock();
            try
            {
                if (m_storage)
                    m_storage->getModulesWithStaleRepunetInfo(stale);
            }
            catch (const std::exception&)
            {
                utils::logCaughtException(*m_reporting, "Cloud info collection failure");
            }
            lock.lock();
            // Modules the console queued meanwhile stay pending.
            m_pendingModules.insert(stale.begin(), stale.end());
        }

        const auto deadline =
            collectorDeadline(m_time.steadyNow(), std::chrono::duration_cast<SteadyClock::duration>(m_refillInterval));
        // The result is not needed: after a timeout the set is empty, the inner loop is skipped
        // and the next round refills.
        waitUntil(lock, m_wake, deadline, [this] { return m_stopRequested || !m_pendingModules.empty(); });
        if (m_stopRequested)
            break;

        while (!m_pendingModules.empty() && !m_stopRequested)
        {
            std::vector<utils::UniqueModuleIdentifier> batch;
            // With a limit of 1000 and 2500 pending modules, the batches hold 1000, 1000 and 500.
            const auto size = std::min<std::size_t>(static_cast<std::size_t>(m_maxBatch), m_pendingModules.size());
            batch.reserve(size);
            for (auto it = m_pendingModules.begin(); batch.size() < size; ++it)
                batch.push_back(*it);
            // The batch is a copy, so queueModules may change the set while the cloud is being
            // asked.
            lock.unlock();
            updateBatch(batch);
            lock.lock();
            // Removed only after the update, so that an empty set tells waitForPendingUpdates that
            // the batches are finished. Failed batches are removed too; otherwise an unreachable
            // service would be asked for the same modules without pause.
            for (const auto& id : batch)
                m_pendingModules.erase(id);
        }
        m_done.notify_all();
        if (m_stopRequested)
            break;
    }
    // A stop leaves nothing to wait for.
    m_done.notify_all();
}

// Runs on the collector thread without the lock. Failures are logged here and not passed on, so
// one bad batch does not end the loop in run.
void CloudInfoCollector::updateBatch(const std::vector<utils::UniqueModuleIdentifier>& batch)
{
    try
    {
        m_reporting->debug("Starting Repunet info update");
        cloudutils::CloudDataMap results;
        const auto queryStart = m_time.now();
        // Without a client the result map stays empty and nothing reaches the cache.
        const int status = m_cloudUtils.load() ? m_cloudUtils.load()->getCloudData(batch, results) : 0;
        const auto [querySeconds, queryMilliseconds] = collectorSecondsAndMilliseconds(m_time.now() - queryStart);
        if (status == cloudutils::kReputationServiceNotConfigured)
        {
            // Said once when the client was made; nothing was asked, so nothing failed.
            m_reporting->debug("No reputation service is configured: {} modules stay without reputation", batch.size());
            return;
        }
        if (status != 0)
        {
            if (m_storage)
                m_storage->reportRepunetFailure();
            m_reporting->error("Failed to collect data from cloud: 0x{:X}", static_cast<unsigned int>(status));
            return;
        }
        m_reporting->debug("Repunet server responded in {}s{}ms", querySeconds, queryMilliseconds);

        const auto databaseStart = m_time.now();
        std::size_t unrecognised = 0;
        // These pointers refer into batch and results, which must stay unchanged until the cache
        // has been updated.
        std::vector<std::pair<const utils::UniqueModuleIdentifier*, const cloudutils::CloudData*>> answers;
        answers.reserve(batch.size());
        for (const auto& id : batch)
        {
            auto found = results.find(id);
            if (found == results.end())
                continue;
            // An age of 0 only counts the module as unrecognised for the log; its answer still
            // goes to the cache.
            if (found->second.age && *found->second.age == 0)
                ++unrecognised;
            answers.emplace_back(&id, &found->second);
        }
        if (m_cache)
        {
            const utils::TimePoint receivedAt = m_time.now();
            const auto receivedSteady = m_time.steadyNow();
            for (const auto& [id, data] : answers)
                m_cache->updateModuleRepunet(*id, *data, receivedAt, receivedSteady, false);
        }
        const auto [dbSeconds, dbMilliseconds] = collectorSecondsAndMilliseconds(m_time.now() - databaseStart);
        m_reporting->debug(
            "Successfully received cloud information about {} modules. {} modules were unrecognized. Database "
            "updated in {}s{}ms",
            results.size() - unrecognised, unrecognised, dbSeconds, dbMilliseconds);
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(*m_reporting, e);
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(*m_reporting, "Cloud info collection failure");
    }
}

// Modules are silently dropped while the collector is disabled, not started or stopping. One that
// is already pending is not added twice. The thread is notified after the lock is released, so it
// does not wake just to block on it.
void CloudInfoCollector::queueModules(const std::vector<utils::UniqueModuleIdentifier>& modules)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_enabled || !m_started || m_stopRequested)
            return;
        m_pendingModules.insert(modules.begin(), modules.end());
    }
    m_wake.notify_one();
}

// Returns false only if modules are still pending after pendingWait. True can also mean that a
// stop was requested, with modules left in the set.
bool CloudInfoCollector::waitForPendingUpdates()
{
    m_wake.notify_one();
    std::unique_lock lock(m_mutex);
    const auto deadline = collectorDeadline(m_time.steadyNow(), m_options.pendingWait);
    return waitUntil(lock, m_done, deadline, [this] { return m_pendingModules.empty() || m_stopRequested; });
}

void CloudInfoCollector::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so that a thread which has just tested the flag and is about to
        // wait cannot miss the notification.
        m_stopRequested = true;
    }
    m_wake.notify_one();
    m_done.notify_all();
    if (m_thread.joinable())
    {
        // A thread cannot join itself. The stop flag is already set by now, so the loop still
        // ends, and the destructor handles the exception by detaching.
        if (m_thread.get_id() == std::this_thread::get_id())
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        m_thread.join();
        m_thread = std::thread();
    }
    std::lock_guard lock(m_mutex);
    m_started = false;
}

}  // namespace cloudutils
