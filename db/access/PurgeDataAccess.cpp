// Storage periods, partitions and purge.
#include <string>

#include "common/errors/DomainError.h"
#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/SQLException.h"
#include "db/access/ConfigurationDataAccess.h"
#include "db/access/DataAccessTime.h"
#include "db/access/DatabaseServerDataAccess.h"
#include "db/access/PurgeDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// The storage categories as the statements number them.
constexpr int kEventsCategory = 1;
constexpr int kAlarmsCategory = 0;
// The two texts appear just in the log lines of applyStorageDays; the keys below them are what the
// new value is stored under.
constexpr const char* kEventsCategoryText = "Event and Processes";
constexpr const char* kAlarmsCategoryText = "Alarams and Modules";
constexpr const char* kEventsStorageDaysKey = "eventsAndProcessesStorageDays";
constexpr const char* kAlarmsStorageDaysKey = "alarmsAndModulesStorageDays";

// Day counts are kept in 16-bit partition numbers: the extra partitions ahead count against them.
constexpr std::int32_t kMostDaysAndExtraPartitions = 32767;

// The status rotateEventPartitions reports when the procedure gives back no row.
constexpr std::uint32_t kRotationFailed = 1;

}  // namespace

// The category number goes into the statement text through formatStatement, so there is no
// parameter left to bind. A missing row and a NULL both come back empty, which keeps an unreadable
// setting apart from a stored 0.
std::optional<std::int32_t> PurgeDataAccess::readStorageDays(int category)
{
    auto connection = getConnection();
    auto rows = connection->createStatement()->executeQuery(
        statements().formatStatement(dbc::sqlStatement<"PROC_GET_SETTINGS_STORAGE_DAYS">(), category));
    if (!rows || !rows->next() || rows->isNull(0))
        return std::nullopt;
    return rows->getInt32(0);
}

std::optional<std::int32_t> PurgeDataAccess::getEventsAndProcessesStorageDays()
{
    return readStorageDays(kEventsCategory);
}

std::optional<std::int32_t> PurgeDataAccess::getAlarmsAndModulesStorageDays()
{
    return readStorageDays(kAlarmsCategory);
}

// Empty when the query gives no row at all. A count of 0 is still a value, and
// getEventsStoredStats treats it as one.
std::optional<std::int64_t> PurgeDataAccess::getNonEmptyEventPartitionsCount()
{
    auto connection = getConnection();
    auto rows =
        connection
            ->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_EVENTS_NOT_EMPTY_PARTITIONS_COUNT">()))
            ->executeQuery();
    if (!rows || !rows->next())
        return std::nullopt;
    return rows->getInt64(0);
}

// Runs the statistics query over the given number of days and carries that number along in
// storageDays, so a reader of the result knows which span the averages cover.
std::optional<StoredEventsStats> PurgeDataAccess::queryStoredEventsStats(std::int32_t days)
{
    auto connection = getConnection();
    auto prepared =
        connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_EVENTS_STORED_STATS">()));
    prepared->setInt64(0, days);
    auto rows = prepared->executeQuery();
    if (!rows || !rows->next())
        return std::nullopt;
    StoredEventsStats stats;
    stats.avgPerEndpoint = rows->getInt64(0);
    stats.avgEndpoints = rows->getInt64(1);
    stats.maxEndpoints = rows->getInt64(2);
    stats.dailyEvents = rows->getInt64(3);
    stats.storageDays = days;
    // A zero in either average means there is nothing to base an estimate on, so the whole result
    // is dropped. Zeros in maxEndpoints or dailyEvents do not have this effect.
    if (stats.avgPerEndpoint == 0 || stats.avgEndpoints == 0)
        return std::nullopt;
    return stats;
}

// Picks the span for queryStoredEventsStats: the count of non-empty partitions when asked for,
// otherwise the configured storage days. The setting also steps in when the count cannot be read.
// With a count of 12 and a setting of 30, true gives statistics over 12 days and false over 30.
std::optional<StoredEventsStats> PurgeDataAccess::getEventsStoredStats(bool overNonEmptyPartitions)
{
    std::optional<std::int64_t> days;
    if (overNonEmptyPartitions)
        days = getNonEmptyEventPartitionsCount();
    if (!days)
        days = getEventsAndProcessesStorageDays();
    if (!days)
        return std::nullopt;
    return queryStoredEventsStats(static_cast<std::int32_t>(*days));
}

// Runs the partition check procedure and returns the flag in the first column of its row; no row
// counts as false. The event tables are gathered beforehand because the retry helper takes their
// names along with the call.
bool PurgeDataAccess::fixPartitions()
{
    const std::vector<std::pair<std::string, std::uint32_t>> registered =
        DatabaseServerDataAccess(sharedCore()).getPartitionedEventTables();
    // Tables registered with a kind other than 0 are left out of the list handed to the retry
    // helper. The vector has to outlive that call, which gets a raw pointer into it.
    std::vector<std::string> eventTables;
    for (const auto& [name, kind] : registered)
        if (kind == 0)
            eventTables.push_back(name);
    // Time and process id are read once, outside the lambda, so a repeated attempt sends the same
    // values. The procedure takes local time as text, unlike the purge statements below that bind
    // UTC.
    const std::string timeText = da::localTimeText(now());
    const std::uint32_t pid = processId();
    return retrySqlCallRecreatingTables(
        [&](dbc::Connection* connection) {
            auto prepared = connection->prepareStatement(
                statements().getStatement(dbc::sqlStatement<"PROC_ON_PARTITIONS_CHECK_ON_START">()));
            prepared->setString(0, timeText);
            prepared->setUInt32(1, pid);
            prepared->setBool(2, false);
            auto rows = prepared->executeQuery();
            return rows && rows->next() && rows->getBool(0);
        },
        eventTables.data(), eventTables.size());
}

std::vector<std::string> PurgeDataAccess::getOptimizeTablesQueue(const time_point& since)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // The list is created inside the lambda so that a repeated attempt starts empty and does
        // not return names collected by a failed one.
        std::vector<std::string> tables;
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_OPTIMIZE_TABLES_QUEUE">()));
        da::bindUtcTimeOrNull(*prepared, 0, since);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            tables.push_back(rows->getString(0));
        return tables;
    });
}

// True once the procedure's answer holds a row with "status" in the third column and "OK" in the
// fourth, the layout of MySQL's OPTIMIZE TABLE answer. Other rows, such as a note, may come before
// it, so rows are read until that one turns up; running out of rows gives false.
bool PurgeDataAccess::optimizeTable(const std::string& table)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"PROC_OPTIMIZE_TABLE">()));
        prepared->setString(0, table);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            if (rows->getString(2) == "status" && rows->getString(3) == "OK")
                return true;
        return false;
    });
}

// Checks and stores the new day count of one category; updateStorageDays calls it once for each.
// True means the setting now holds newDays or already did, false means it was refused and nothing
// was written.
bool PurgeDataAccess::applyStorageDays(bool isEventsCategory, std::int32_t currentDays, std::int32_t newDays,
                                       std::optional<std::int32_t> extraPartitions)
{
    // This test comes first so that an unchanged value succeeds even when the number of extra
    // partitions could not be read.
    if (newDays == currentDays)
        return true;
    if (newDays <= 0 || !extraPartitions)
    {
        reporting().error("Cannot check if the amount of days is valid");
        return false;
    }
    // With 7 extra partitions the highest accepted value is 32767 - 7 = 32760. Subtracting on this
    // side avoids adding to newDays, where a value near the top of the 32-bit range would
    // overflow.
    if (newDays > kMostDaysAndExtraPartitions - *extraPartitions)
    {
        reporting().error("Given amount of days is invalid");
        return false;
    }
    const char* categoryText = isEventsCategory ? kEventsCategoryText : kAlarmsCategoryText;
    reporting().info("Detected that user changed number of storage days ({}) - now updating the database ...",
                     categoryText);
    ConfigurationDataAccess(sharedCore())
        .setConfigValue(isEventsCategory ? kEventsStorageDaysKey : kAlarmsStorageDaysKey, std::to_string(newDays));
    reporting().debug("Storage days ({}) has been successfully changed to {}!", categoryText, newDays);
    return true;
}

// Expects two elements: the days for events and processes first, then those for alarms and
// modules. The result is true just when both were accepted, so after false one of the two may
// still have been changed.
bool PurgeDataAccess::updateStorageDays(const std::int32_t days[2])
{
    // Stays empty when the setting is missing or NULL, and applyStorageDays then refuses a changed
    // value. The inner block lets go of the result set and connection handle before the calls
    // below ask for their own.
    std::optional<std::int32_t> extraPartitions;
    {
        auto connection = getConnection();
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"PROC_GET_SETTINGS_NUM_OF_EXTRA_PARTITIONS">()));
        if (rows && rows->next() && !rows->isNull(0))
            extraPartitions = rows->getInt32(0);
    }
    // If either current setting cannot be read, both count as 0. A positive request then differs
    // from the current value and is written, even if the same number was stored before.
    const auto current = getStorageDays().value_or(std::pair<std::int32_t, std::int32_t>{0, 0});
    // Both categories are applied: a refused one does not hold back the other.
    const bool events = applyStorageDays(true, current.first, days[0], extraPartitions);
    const bool alarms = applyStorageDays(false, current.second, days[1], extraPartitions);
    return events && alarms;
}

// Events first, alarms second, the order updateStorageDays relies on. One unreadable setting makes
// the whole pair empty.
std::optional<std::pair<std::int32_t, std::int32_t>> PurgeDataAccess::getStorageDays()
{
    const auto events = getEventsAndProcessesStorageDays();
    const auto alarms = getAlarmsAndModulesStorageDays();
    if (!events || !alarms)
        return std::nullopt;
    return std::pair{*events, *alarms};
}

// Calls the rotation procedure directly on the connection, not through the retry helpers, so a
// failed rotation is not repeated here. The time is sent as local text, as in fixPartitions.
da::PartitionRotation PurgeDataAccess::rotateEventPartitions(bool flag, std::int32_t purgeId)
{
    const time_point current = now();
    da::PartitionRotation rotation;
    // Set before the call so that the early return without a row already carries the failure
    // status; a row overwrites it with the procedure's own.
    rotation.status = kRotationFailed;
    auto connection = getConnection();
    auto prepared =
        connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"PROC_ROTATE_EVENT_QUERY">()));
    prepared->setString(0, da::localTimeText(current));
    prepared->setUInt32(1, processId());
    prepared->setBool(2, flag);
    prepared->setInt32(3, purgeId);
    prepared->setInt32(4, 0);
    prepared->setInt64(5, 0);
    auto rows = prepared->executeProcedure();
    if (!rows || !rows->next())
        return rotation;
    rotation.status = rows->getUInt32(0);
    rotation.singlePartitionDuration = rows->getInt64(1);
    return rotation;
}

std::optional<std::int64_t> PurgeDataAccess::getPartitionInterval()
{
    auto connection = getConnection();
    auto rows = connection->createStatement()->executeQuery(
        statements().getStatement(dbc::sqlStatement<"PARTITION_INTERVAL_QUERY">()));
    if (!rows || !rows->next())
        return std::nullopt;
    // The query answers in seconds and callers get ticks: an interval of 3600 becomes 3600 *
    // kTicksPerSecond.
    return rows->getInt64(0) * utils::kTicksPerSecond;
}

// Records the start of a purge and returns the number in the first column of the procedure's row,
// or empty without a row. It runs outside the retry helpers, so one call does not insert twice by
// being repeated here.
std::optional<std::int32_t> PurgeDataAccess::insertNewPurge()
{
    const time_point start = now();
    auto connection = getConnection();
    auto prepared =
        connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"PROC_INSERT_NEW_PURGE">()));
    da::bindUtcTimeOrNull(*prepared, 0, start);
    prepared->setInt32(1, -1);
    auto rows = prepared->executeProcedure();
    if (!rows || !rows->next())
        return std::nullopt;
    return rows->getInt32(0);
}

// No purge id is passed, so the statement itself decides which row it updates. The parameters are
// bound by position and must stay in the order time, text, first, second. The affected row count
// is not handed back.
void PurgeDataAccess::updatePurgeStats(const time_point& when, const std::string& text, std::uint32_t first,
                                       std::uint32_t second)
{
    auto connection = getConnection();
    auto prepared =
        connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_PURGE_STATS">()));
    da::bindUtcTimeOrNull(*prepared, 0, when);
    prepared->setString(1, text);
    prepared->setUInt32(2, first);
    prepared->setUInt32(3, second);
    prepared->executeUpdate();
}

namespace
{

// Shared by getPurgeStats and getPurgeStatsById, so both statements must return these six columns
// in the same order. The text sits in column 5, after the status and its time. boundaryTime is not
// filled here, as just the query by id reads it.
da::PurgeStats readPurgeStats(dbc::ResultSet& rows)
{
    da::PurgeStats stats;
    stats.purgeId = rows.getInt32(0);
    stats.startTime = rows.getDateTime(1);
    stats.endTime = rows.getDateTime(2);
    stats.statusText = rows.getString(5);
    stats.status = rows.getInt32(3);
    stats.statusTime = rows.getDateTime(4);
    return stats;
}

}  // namespace

// Three steps on one connection: the status table is fixed up, the timeline period is read, and
// the period then limits the query for the purges. A retry repeats all three, with a fresh list.
std::vector<da::PurgeStats> PurgeDataAccess::getPurgeStats()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::PurgeStats> stats;
        // Has to run before the purges are read, otherwise the list would show the state from
        // before the correction.
        connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"FIX_PURGE_STATUS_TABLE">()))
            ->executeProcedure();
        std::int32_t period = 0;
        {
            auto rows = connection
                            ->prepareCachedStatement(
                                statements().getStatement(dbc::sqlStatement<"GET_PURGE_TIMELINE_PERIOD">()))
                            ->executeQuery();
            // The period is an expression with a default: a missing row is a database not answering as it should.
            if (!rows || !rows->next())
                throw utils::DomainError(utils::ErrorCode::Internal, "The purge timeline period could not be read");
            period = rows->getInt32(0);
        }
        auto prepared = connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_PURGE_STATS">()));
        prepared->setInt32(0, period);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            stats.push_back(readPurgeStats(*rows));
        return stats;
    });
}

// Empty when no purge has this id. Unlike the list, this query has a seventh column with the
// boundary time, which is left at its default when NULL.
std::optional<da::PurgeStats> PurgeDataAccess::getPurgeStatsById(std::int32_t purgeId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::PurgeStats> {
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_PURGE_STATS_BY_ID">()));
        prepared->setInt32(0, purgeId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::PurgeStats stats = readPurgeStats(*rows);
        if (!rows->isNull(6))
            stats.boundaryTime = rows->getDateTime(6);
        return stats;
    });
}

// Removes one batch and tells whether the work is finished, so a caller repeats with the same
// arguments until the second value is true. With a limit of 1000, removing 1000 gives {1000,
// false} and a further call; removing 400 gives {400, true}. Exactly 1000 remaining rows therefore
// cost one extra call that removes 0.
da::ProcessesPurged PurgeDataAccess::purgeProcesses(const time_point& before, std::int64_t limit)
{
    // An empty batch removes nothing, so nothing can be left for another call: without this a caller
    // that repeats until done would never finish.
    if (limit <= 0)
        return da::ProcessesPurged{0, true};
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"PROC_PURGE_PROCESESS">()));
        da::bindUtcTimeOrNull(*prepared, 0, before);
        prepared->setInt64(1, limit);
        auto rows = prepared->executeProcedure();
        // Without a row there is no count to go on, and reporting done ends the caller's loop.
        if (!rows || !rows->next())
            return da::ProcessesPurged{0, true};
        const std::int64_t removed = rows->getInt64(0);
        // Fewer than the batch: nothing older is left.
        return da::ProcessesPurged{removed, removed < limit};
    });
}

// Common path of the cleanup methods below, which differ in their statement and bound values. The
// bind callback runs again on each attempt, so it must be repeatable and set every parameter.
std::uint64_t PurgeDataAccess::runCleanup(ESqlStatement statement,
                                          const std::function<void(dbc::PreparedStatement&)>& bind)
{
    std::uint64_t affected = 0;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(statements().getStatement(statement));
        bind(*prepared);
        // Assigned, not added, so after a retry the count is that of the last attempt alone.
        affected = prepared->executeUpdate();
        return true;
    });
    return affected;
}

void PurgeDataAccess::cleanUpSequenceAndThresholdHits(time_point olderThan)
{
    runCleanup(dbc::sqlStatement<"CLEANUP_VQR_RULE_MATCHES">(),
               [&](dbc::PreparedStatement& prepared) { da::bindUtcTimeOrNull(prepared, 0, olderThan); });
}

namespace
{

// The threshold kind of rule evaluation states.
constexpr std::int32_t kThresholdRules = 2;

}  // namespace

// The rule kind is bound first and the time second; the statement for sequence and threshold hits
// above takes the time alone, at position 0.
void PurgeDataAccess::cleanupThresholdRuleEvalStates(const time_point& olderThan)
{
    runCleanup(dbc::sqlStatement<"CLEANUP_VQR_RULE_EVAL_STATES">(), [&](dbc::PreparedStatement& prepared) {
        prepared.setInt32(0, kThresholdRules);
        da::bindUtcTimeOrNull(prepared, 1, olderThan);
    });
}

// Same parameters as cleanupThresholdRuleEvalStates, on a separate statement; a change to the
// binding order in one does not carry over to the other.
void PurgeDataAccess::cleanupThresholdRuleEvalStatesForKelvo(const time_point& olderThan)
{
    runCleanup(dbc::sqlStatement<"CLEANUP_VQR_RULE_EVAL_STATES_FOR_KELVO">(), [&](dbc::PreparedStatement& prepared) {
        prepared.setInt32(0, kThresholdRules);
        da::bindUtcTimeOrNull(prepared, 1, olderThan);
    });
}

std::uint64_t PurgeDataAccess::purgeSandvaultSubmissions()
{
    // The statement compares against the present moment and not a caller's cutoff. It is taken
    // once, so a retry works with the same time.
    const time_point current = now();
    return runCleanup(dbc::sqlStatement<"PURGE_SANDVAULT_SUBMISSIONS">(),
                      [&](dbc::PreparedStatement& prepared) { da::bindUtcTimeOrNull(prepared, 0, current); });
}

}  // namespace da
