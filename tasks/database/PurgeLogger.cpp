/*
 * Translates purge progress rows into statistics lines by looking up the key of each row in a
 * table of handlers. process() first makes the row's time the current time, and the handlers read
 * it from there: a start handler stores it, an end handler reports the time passed since and
 * clears the stored start. This state outlives a single call, so an operation may begin in one
 * batch of rows and end in a later one. Deletes, fills and partition drops have one slot each,
 * while procedures are tracked by name.
 */
#include "tasks/database/PurgeLogger.h"

#include <charconv>
#include <ctime>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/LeadingNumber.h"
#include "db/access/DataAccessTime.h"

namespace tasks
{

namespace
{

constexpr std::string_view kPurgeLogPrefix = "purge_log:";

}  // namespace

// The handlers capture this, so the object has to stay where it was built: a copy would carry
// handlers that still work on the original.
PurgeLogger::PurgeLogger(IReporting& reporting, utils::TimePoint now) : m_reporting(reporting), m_entryTime(now)
{
    m_handlers["purge_start"] = [this](const std::string&) {
        m_purgeStart = m_entryTime;
        m_reporting.info("purge_stats:purge_start:{}", timeText(m_entryTime));
    };
    m_handlers["purge_end"] = [this](const std::string&) {
        m_reporting.info("purge_stats:purge_end:{}", timeText(m_entryTime));
        // The end itself is logged in either case; a duration needs a start seen by this logger,
        // which is missing when it was built in the middle of a purge.
        if (m_purgeStart)
        {
            m_reporting.info("purge_stats:purge_duration:{}", secondsSince(*m_purgeStart));
            m_purgeStart.reset();
        }
    };
    m_handlers["delete_start"] = [this](const std::string& argument) {
        m_deleteTable = argument;
        m_deleteStart = m_entryTime;
    };
    m_handlers["delete_end"] = [this](const std::string& argument) {
        if (!m_deleteStart)
            return;
        if (const auto count = utils::leadingNumber<std::int32_t>(argument))
            m_reporting.info("purge_stats:records_deleted:{}:{}:{}", m_deleteTable, *count,
                             secondsSince(*m_deleteStart));
        else
            m_reporting.error("PurgeLogger: Cannot read number of deleted records from debug info: {}", argument);
        // Cleared even when the count could not be read, so a stray second end row reports
        // nothing.
        m_deleteStart.reset();
    };
    m_handlers["fill_start"] = [this](const std::string& argument) {
        m_fillTable = argument;
        m_fillStart = m_entryTime;
    };
    m_handlers["fill_end"] = [this](const std::string& argument) {
        if (!m_fillStart)
            return;
        if (const auto count = utils::leadingNumber<std::int32_t>(argument))
            m_reporting.info("purge_stats:filled:{}:{}:{}", m_fillTable, *count, secondsSince(*m_fillStart));
        else
            m_reporting.error("PurgeLogger: Cannot read number of filled stuff from debug info: {}", argument);
        m_fillStart.reset();
    };
    m_handlers["drop_partitions_start"] = [this](const std::string& argument) {
        // The argument holds a count, a blank and the table: "12 events" gives 12 and "events".
        // Without a blank the whole argument serves as the table name.
        const auto count = utils::leadingNumber<std::uint64_t>(argument);
        if (!count)
        {
            m_reporting.error("PurgeLogger: Cannot read number of removed partitions: {}", argument);
            return;
        }
        m_dropCount = *count;
        const auto space = argument.find(' ');
        m_dropTable = space == std::string::npos ? argument : argument.substr(space + 1);
        m_dropStart = m_entryTime;
    };
    m_handlers["drop_partitions_stop"] = [this](const std::string&) {
        if (!m_dropStart)
            return;
        m_reporting.info("purge_stats:partitions_removed:{}:{}:{}", m_dropTable, m_dropCount,
                         secondsSince(*m_dropStart));
        m_dropStart.reset();
    };
    // Keyed by the argument, so procedures that run inside one another are timed separately; a
    // second start under the same name restarts its time.
    m_handlers["proc_start"] = [this](const std::string& argument) { m_procStarts[argument] = m_entryTime; };
    m_handlers["proc_end"] = [this](const std::string& argument) {
        const auto found = m_procStarts.find(argument);
        if (found == m_procStarts.end())
            return;
        m_reporting.info("purge_stats:proc_duration:{}:{}", argument, secondsSince(found->second));
        m_procStarts.erase(found);
    };
}

std::uint32_t PurgeLogger::secondsSince(utils::TimePoint start) const
{
    // Fractions are cut off, so 2.9 s gives 2. The difference cannot be negative, because
    // process() rejects rows older than the current time and each start is an earlier current
    // time.
    return static_cast<std::uint32_t>((m_entryTime - start).count() / utils::kTicksPerSecond);
}

std::string PurgeLogger::timeText(utils::TimePoint time) const
{
    // A time that cannot be converted gives an empty text, and the calling handler still writes
    // its line.
    const auto fields = da::toUtcTm(time);
    if (!fields)
        return {};
    // tm counts years from 1900 and months from 0. The last field is the number of ticks within
    // the second, padded with zeros to seven digits.
    return fmt::format("{:04}-{:02}-{:02}_{:02}:{:02}:{:02}.{:07}", fields->tm_year + 1900, fields->tm_mon + 1,
                       fields->tm_mday, fields->tm_hour, fields->tm_min, fields->tm_sec,
                       time.time_since_epoch().count() % utils::kTicksPerSecond);
}

void PurgeLogger::process(const da::DebugTableEntry& entry)
{
    // The debug table keeps UTC times, the same the owner's query bound is given in.
    const auto time = da::fromUtcTm(entry.time);
    if (!time)
    {
        m_reporting.error("Cannot parse timestamp in debug table entry!");
        return;
    }
    // The id check drops rows delivered again, the time check keeps time from running backwards. A
    // new id with the same time is accepted.
    if (entry.id <= m_lastEntryId || *time < m_entryTime)
        return;
    // Moved before the message is looked at, so rows that have nothing to do with purges advance
    // the query bound too.
    m_lastEntryId = entry.id;
    m_entryTime = *time;

    const std::string& message = entry.message;
    if (message.size() < kPurgeLogPrefix.size() || message.compare(0, kPurgeLogPrefix.size(), kPurgeLogPrefix) != 0)
        return;
    const std::string rest = message.substr(kPurgeLogPrefix.size());
    // Only the first colon separates: "purge_log:delete_start:events" gives the key "delete_start"
    // and the argument "events", and any later colon stays in the argument.
    const auto colon = rest.find(':');
    if (rest.empty() || colon == std::string::npos)
    {
        m_reporting.error("purge log message is not in the correct format: {}", rest);
        return;
    }
    const auto handler = m_handlers.find(rest.substr(0, colon));
    // Keys without a handler, such as the purge_phase rows that the duration statistics read, are
    // passed over without a message.
    if (handler != m_handlers.end())
        handler->second(rest.substr(colon + 1));
}

}  // namespace tasks
