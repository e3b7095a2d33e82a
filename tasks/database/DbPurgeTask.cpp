/*
 * Runs the periodic database cleanup and tells the registered listeners when it starts and ends.
 * The constructor takes the interval from the database and sets the first run; each run then
 * cleans rule-match state, records a new purge and rotates the event partitions under its id. The
 * outcome is kept as a status that decides the log line, the metrics and the failure notification.
 * Database errors are caught step by step, so that the closing steps and the completion call still
 * follow a failed rotation.
 */
#include "tasks/database/DbPurgeTask.h"

#include <limits>
#include <stdexcept>
#include <tuple>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/system/VersionText.h"
#include "common/utils/DurationText.h"
#include "db/SQLException.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IPurgeData.h"
#include "db/statements/RetrySqlCall.h"
#include "eventwriter/delayed/IDelayedRowsWriter.h"
#include "tasks/database/IDbNotifications.h"
#include "tasks/database/IPurgeMetrics.h"

namespace tasks
{

namespace
{

// These are compared with the status that rotateEventPartitions returns, so the numbers must match
// what it reports.
constexpr std::uint32_t kPurgeSucceeded = 0;
constexpr std::uint32_t kPurgeFailed = 1;
constexpr std::uint32_t kPurgeAlreadyRunning = 2;

// The cast comes before the division so that fractions survive: one and a half seconds of ticks
// gives 1.5, not 1.
double seconds(utils::Ticks ticks)
{
    return static_cast<double>(ticks.count()) / utils::kTicksPerSecond;
}

}  // namespace

// The base class starts with the longest possible interval as a placeholder, because the real one
// can only be read once m_data is set. readPartitionInterval() has to come before
// scheduleFirstRun(), which moves the first run on by whole intervals.
DbPurgeTask::DbPurgeTask(IReporting& reporting, Data data, Collaborators collaborators, utils::Ticks matchExpiry,
                         utils::Ticks scheduleTimeOfDay, utils::ITimeSource& clock)
    : tasks::ClockedPeriodicTask([this] { purge(false); }, reporting, "DbPurgeTask",
                                 utils::Ticks(std::numeric_limits<std::int64_t>::max()), clock.now(), clock),
      utils::DbMigrationListener(reporting),
      m_data(std::move(data)),
      m_collaborators(std::move(collaborators)),
      m_matchExpiry(matchExpiry)
{
    readPartitionInterval();
    scheduleFirstRun(scheduleTimeOfDay);
}

utils::Ticks DbPurgeTask::readMatchExpiry(const utils::ConfigurationManager& configuration)
{
    return configuration.getDuration("Server", "VqrExpirationInterval", utils::Ticks(utils::kTicksPerDay));
}

// The first lookup only tests whether the Database key is present. A Database value of false
// therefore wins over a MySql value of true, which would not happen if the two were simply
// combined.
bool DbPurgeTask::isPurgeOff(const utils::ConfigurationManager& configuration)
{
    if (configuration.findStringAtPath("Database.DBPurgeOff"))
        return configuration.getBoolAtPath("Database.DBPurgeOff", false);
    return configuration.getBoolAtPath("MySql.DBPurgeOff", false);
}

// The same precedence as in isPurgeOff(). The 24 hour default, added to today's local midnight,
// puts the first run at the coming midnight.
utils::Ticks DbPurgeTask::readScheduleTime(const utils::ConfigurationManager& configuration)
{
    const utils::Ticks fallback = utils::Ticks(24 * utils::kTicksPerHour);
    if (configuration.findStringAtPath("Database.DBScheduleLocalTime"))
        return configuration.getDuration("Database", "DBScheduleLocalTime", fallback);
    return configuration.getDuration("MySql", "DBScheduleLocalTime", fallback);
}

// A missing interval throws out of the constructor, so no task exists without one. An interval
// that is not a whole number of days, such as 36 hours with its remainder of 12, is only logged
// and still used.
void DbPurgeTask::readPartitionInterval()
{
    const std::optional<std::int64_t> found = std::get<1>(m_data())->getPartitionInterval();
    if (!found)
        throw std::runtime_error("Cannot read partition interval settings from database - server cannot start without "
                                 "partitioning installed. Please check if correct database is used!");
    const std::int64_t interval = *found;
    log().debug("Partition interval is {} (total: {}s)", utils::formatDuration(utils::Ticks(interval)),
                interval / utils::kTicksPerSecond);
    if (interval % utils::kTicksPerDay != 0)
        log().info("The partition interval is not multiply of 24 hours. We recommend to use kind of rounded value. "
                   "Please check your database settings!");
    setInterval(utils::Ticks(interval));
}

// Asks the database for the lock instead of keeping a flag here, so the answer doesn't depend on
// this object having started the purge. The mutex lets one caller query at a time; purge() does
// not take it. A failed query is logged and answered with false.
bool DbPurgeTask::isPurgeRunning()
{
    std::lock_guard lock(m_stateMutex);
    bool locked = false;
    try
    {
        locked = std::get<0>(m_data())->testDbLock(u"purge");
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(log(), e);
        locked = false;
    }
    return locked;
}

void DbPurgeTask::addPurgeListener(std::weak_ptr<dbc::DbPurgeListener> listener)
{
    std::lock_guard lock(m_listenersMutex);
    m_listeners.push_back(std::move(listener));
}

void DbPurgeTask::notifyOnPurgeStartListeners()
{
    std::vector<std::weak_ptr<dbc::DbPurgeListener>> listeners;
    {
        // The list is copied under the lock and the listeners are called without it. A listener
        // may then call addPurgeListener() from its callback, which would otherwise lock the same
        // non-recursive mutex twice.
        std::lock_guard lock(m_listenersMutex);
        listeners = m_listeners;
    }
    for (const auto& entry : listeners)
        if (auto listener = entry.lock())
            listener->onPurgeStart();
}

void DbPurgeTask::notifyOnPurgeCompleteListeners(std::int32_t purgeId)
{
    std::vector<std::weak_ptr<dbc::DbPurgeListener>> listeners;
    {
        std::lock_guard lock(m_listenersMutex);
        listeners = m_listeners;
    }
    for (const auto& entry : listeners)
        if (auto listener = entry.lock())
            listener->onPurgeComplete(purgeId);
}

// Joins up to three entries of the debug stack in reverse order: A, B, C becomes "C; B; A". If the
// query fails, the error is logged and the text stays empty, which callers treat as having no
// details.
std::string DbPurgeTask::collectDbErrors()
{
    std::string text;
    try
    {
        const std::vector<std::string> stack = std::get<0>(m_data())->getTopDebugStack(3);
        for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry)
        {
            if (!text.empty())
                text += "; ";
            text += *entry;
        }
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(log(), e);
    }
    return text;
}

void DbPurgeTask::reportPurgeMetrics(utils::Ticks duration, std::int64_t singlePartitionDuration, std::uint32_t status,
                                     const std::string& errorText)
{
    tasks::IPurgeMetrics* metrics = m_collaborators.metrics;
    if (metrics == nullptr)
        return;
    try
    {
        metrics->addDurationMetric("Database/Purge_Duration", seconds(duration));
        // Zero or less means there is no measured partition time. The exception path in purge()
        // passes the smallest int64 to have this metric left out.
        if (singlePartitionDuration > 0)
            metrics->addDurationMetric("Database/Single_Partition_Purge_Duration",
                                       static_cast<double>(singlePartitionDuration));
        // A purge that found another one running reports its duration but neither success nor
        // failure.
        if (status == kPurgeSucceeded)
            metrics->addTextMetric("Database/Purge_Status", "success");
        else if (status == kPurgeFailed)
            metrics->addTextMetric("Database/Purge_Status", "failure");
        if (status == kPurgeFailed && !errorText.empty())
            metrics->addTextMetric("Database/Purge_Error", errorText);
    }
    catch (const std::runtime_error&)
    {
        // Telemetry never stands in the purge's way.
    }
}

void DbPurgeTask::purge(bool settingsChanged)
{
    const auto [server, data] = m_data();
    // This return comes before the start call, so listeners hear nothing at all of a skipped purge
    // and never get a start without its completion.
    if (skipDueToMigration(getName()))
    {
        log().info("Database cleanup skipped due to migration process");
        try
        {
            server->addDbLogMessage("Skip database cleanup due to migration process", 0);
        }
        catch (const dbc::SQLException& e)
        {
            dbc::errorLocalized(log(), e);
        }
        return;
    }

    notifyOnPurgeStartListeners();
    // Stands for "no purge record" and turns back into -1 when it is converted for the listeners.
    // The process cleanup's listener reads that as nothing to follow up.
    std::uint32_t purgeId = static_cast<std::uint32_t>(-1);
    const utils::TimePoint start = now();
    // Failure is the starting value, so a purge whose insertNewPurge() returns no id counts as
    // failed without a branch of its own.
    std::uint32_t status = kPurgeFailed;
    try
    {
        server->addDbLogMessage(utils::formatVersionBanner("Korvan Sentivar"), 0);
        if (m_collaborators.statusWriter != nullptr)
            m_collaborators.statusWriter->complete();
        log().info("Database cleanup starting...");
        // One cutoff serves both cleanups below, so sequence hits and rule evaluation states are
        // cut at the same moment.
        const utils::TimePoint expired = now() - m_matchExpiry;
        data->cleanUpSequenceAndThresholdHits(expired);
        if (m_collaborators.incidentsInCloud && m_collaborators.incidentsInCloud())
            data->cleanupThresholdRuleEvalStatesForKelvo(expired);
        else
            data->cleanupThresholdRuleEvalStates(expired);
        data->purgeSandvaultSubmissions();

        // The purge record comes first: a rotation that fails is still reported under its id.
        std::int64_t singlePartitionDuration = 0;
        if (const std::optional<std::int32_t> inserted = data->insertNewPurge())
        {
            purgeId = static_cast<std::uint32_t>(*inserted);
            const da::PartitionRotation rotation = data->rotateEventPartitions(settingsChanged, *inserted);
            status = rotation.status;
            singlePartitionDuration = rotation.singlePartitionDuration;
        }
        const utils::Ticks duration = now() - start;
        if (status == kPurgeSucceeded)
            log().info("Database cleanup executed successfully");
        else if (status == kPurgeAlreadyRunning)
            log().info("Database cleanup couldn't be started - another cleanup is already running");
        else
            log().error("Database cleanup failed - check database log for more info");
        // Details are collected only for a failure, since the debug stack may hold entries that
        // have nothing to do with a successful run.
        const std::string errorText = status == kPurgeFailed ? collectDbErrors() : std::string();
        reportPurgeMetrics(duration, singlePartitionDuration, status, errorText);
    }
    catch (const dbc::SQLException& e)
    {
        const utils::Ticks duration = now() - start;
        // Set again because the exception may come after the rotation has already stored another
        // status.
        status = kPurgeFailed;
        if (e.isLockTimeout())
            log().error("Database cleanup failed due to timeout (code={})", e.getErrorCode());
        else
            log().error("Database cleanup failed on the following {}", exceptionTextForLog(e.describe(false)));
        std::string errorText = e.describe(true);
        const std::string lastErrors = collectDbErrors();
        if (!lastErrors.empty())
            errorText += "; " + lastErrors;
        reportPurgeMetrics(duration, std::numeric_limits<std::int64_t>::min(), status, errorText);
    }

    const auto id = static_cast<std::int32_t>(purgeId);
    // From here on each step catches its own SQLException, so that one failing doesn't keep the
    // others, or the completion call at the end, from running.
    if (m_collaborators.verifyGroups)
    {
        try
        {
            m_collaborators.verifyGroups();
        }
        catch (const dbc::SQLException& e)
        {
            dbc::errorLocalized(log(), e);
        }
    }
    if (m_collaborators.reloadTargets)
    {
        try
        {
            if (!m_collaborators.reloadTargets())
                log().error("Could not reload targets for rules or exclusions after database cleanup");
        }
        catch (const dbc::SQLException& e)
        {
            dbc::errorLocalized(log(), e);
        }
    }
    // Another purge already running is not a failure of this one, so no notification is raised.
    // The id may be -1 here if no record was written.
    if (status != kPurgeSucceeded && status != kPurgeAlreadyRunning && m_collaborators.notifications != nullptr)
    {
        try
        {
            m_collaborators.notifications->onPurgeFailed(id);
        }
        catch (const dbc::SQLException& e)
        {
            dbc::errorLocalized(log(), e);
        }
    }
    // Sent after failures too, because a listener such as the one in DbOptimizeTablesTask holds
    // its running flag until this call. Listeners that need a successful purge must check its
    // record by id, as DbPurgeProcessTask does.
    notifyOnPurgeCompleteListeners(id);
}

}  // namespace tasks
