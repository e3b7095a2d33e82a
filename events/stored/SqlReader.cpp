/*
 * Runs event reads and counts over one database connection. A read is one or more passes: each
 * builds a query from the filters, decodes its rows into a fresh container, lets the stages add
 * further data and then deliver to the consumer. The stages run in a fixed order on the same
 * container, with this reader as their access to connection and arena. Database exceptions are
 * caught within a pass or count, logged and turned into a failed result.
 */
#include "events/stored/SqlReader.h"

#include <algorithm>
#include <memory>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ScopedDurationLog.h"
#include "common/utils/TimingStatistics.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "events/sql/TempTableHandler.h"
#include "events/stored/EventContainer.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/EventsQueryBuilder.h"
#include "events/stored/IEventReadingStages.h"
#include "events/stored/IdEventFilter.h"
#include "events/stored/RangeEventFilter.h"

namespace da
{

namespace
{

constexpr int kReaderExecutionHintSeconds = 300;
// Makes one tick 100 nanoseconds.
constexpr std::int64_t kReaderTicksPerSecond = 10'000'000;

int maxDepthOf(const utils::ConfigurationManager* configuration)
{
    return configuration ? events::ParserBase::getMaxProcessDepth(*configuration)
                         : events::ParserBase::kDefaultMaxProcessDepth;
}

std::int64_t executionLimitOf(const utils::ConfigurationManager* configuration)
{
    const int seconds = configuration
                            ? configuration->getInt("Server", "MaxQueryExecutionHintTime", kReaderExecutionHintSeconds)
                            : kReaderExecutionHintSeconds;
    // A negative setting is raised to 0. The widening comes before the multiplication because the
    // default of 300 seconds already gives 3,000,000,000 ticks, more than a 32-bit int holds.
    return static_cast<std::int64_t>(std::max(seconds, 0)) * kReaderTicksPerSecond;
}

// Where a read's time goes, logged at Debug when an administrator asks for it.
bool performanceLogsOf(const utils::ConfigurationManager* configuration)
{
    return configuration && configuration->getBool("Server", "SqlReaderPerformanceLogs", false);
}

}  // namespace

namespace sql_reader_detail
{
ReaderArena::ReaderArena(std::pmr::memory_resource* upstream)
    : arena(SqlReader::kFirstArenaBuffer, upstream ? upstream : std::pmr::get_default_resource())
{
}
}  // namespace sql_reader_detail

// ReaderArena is the first base, so the arena exists when ParserBase receives it. The depth is
// worked out twice because the base needs it before m_maxProcessDepth is initialized.
SqlReader::SqlReader(IReporting& reporting, dbc::Connection* connection, const dbc::ISqlStatementsHandler& statements,
                     const utils::ConfigurationManager* configuration, IEventReadingStages& stages,
                     const utils::ITimeSource& time, std::pmr::memory_resource* upstream)
    : ReaderArena(upstream),
      ParserBase(reporting, maxDepthOf(configuration), false, arena),
      m_reporting(reporting),
      m_connection(connection),
      m_statements(statements),
      m_configuration(configuration),
      m_stages(stages),
      m_time(time),
      m_maxProcessDepth(maxDepthOf(configuration)),
      m_executionLimitTicks(executionLimitOf(configuration)),
      m_performanceLogs(performanceLogsOf(configuration))
{
}

SqlReader::~SqlReader() = default;

bool SqlReader::getEvents(events::IEventsConsumer* consumer, std::uint64_t* count, const EventFilterSet& filters,
                          std::string_view queryHint, ModuleMetadataFlags flags)
{
    if (count)
        *count = 0;
    if (!m_connection)
        return false;
    EventsWorkerStatus status = EventsWorkerStatus::Completed;
    std::uint64_t total = 0;
    // A caller's own id or range filter already bounds the read, so it runs as a single pass
    // without the page filters added below.
    if (filters.hasKind(event_filter_kind::kId) || filters.hasKind(event_filter_kind::kRange))
    {
        const PassResult pass = getEventsWorker(consumer, filters, queryHint, flags);
        status = pass.status;
        total = pass.events;
    }
    else
    {
        // Pages follow the event id rather than an offset: a page that holds skipped rows still counts
        // them as read, and the next page starts after the last id seen, whatever was stored meanwhile.
        std::optional<std::int64_t> after;
        for (;;)
        {
            // Copied afresh from the caller's filters for each page, so the id and range filters
            // of earlier pages do not pile up.
            EventFilterSet page = filters;
            if (after)
                page.add(std::make_shared<IdEventFilter>(*after));
            page.add(std::make_shared<RangeEventFilter>(0, kPageRows, RangeEventFilter::kAscending));
            page.sort();
            const PassResult pass = getEventsWorker(consumer, page, queryHint, flags);
            status = pass.status;
            total += pass.events;
            // A page that is not full is the last one. With 250,000 matching rows the passes
            // return 100,000, 100,000 and 50,000; with exactly 200,000 a third pass returns none
            // and ends the loop. The test uses rows, not events, since skipped rows would make a
            // full page look short.
            if (pass.status == EventsWorkerStatus::Failed || pass.rows < kPageRows)
                break;
            after = pass.lastEventId;
        }
    }
    // Written before the failure check, so a failed read still reports the events of the passes
    // before it.
    if (count)
        *count = total;
    if (status == EventsWorkerStatus::Failed)
        return false;
    if (status == EventsWorkerStatus::CompletedWithInvalidEvents)
        m_reporting.error("Invalid entries found when reading events");
    return true;
}

SqlReader::PassResult SqlReader::getEventsWorker(events::IEventsConsumer* consumer, const EventFilterSet& filters,
                                                 std::string_view queryHint, ModuleMetadataFlags flags)
{
    PassResult result;
    if (!m_connection)
    {
        result.status = EventsWorkerStatus::Failed;
        return result;
    }
    // Without a consumer no query is run and the pass counts as completed with zero rows, which
    // also ends the paging loop.
    if (!consumer)
        return result;
    utils::TimingStatistics timing(m_time);
    timing.setEnabled(m_performanceLogs);
    timing.restart("SqlReader::getEventsWorker");
    try
    {
        // Allocates from the reader's monotonic arena, which gives nothing back before the reader
        // is destroyed, so the memory of successive pages adds up.
        EventContainer container(memoryResource());
        // An estimate is an upper bound that may be far beyond what exists (an id range up to the largest
        // id): never more room than one page's worth up front.
        container.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(filters.largestEstimate(), kPageRows)));
        {
            // The enclosing block destroys the result set and then the query before the stages
            // start, as those may run statements of their own on this connection.
            EventsQuery query = prepareEventsQuery(
                filters, queryHint,
                EventsQueryContext{*m_connection, m_statements, m_reporting, m_executionLimitTicks, m_maxProcessDepth});
            dbc::ResultSetPtr rows = query.statement->executeQuery();
            timing.checkpoint("CollectEventsBasicInfo");
            std::uint64_t skipped = 0;
            for (;;)
            {
                const RowResult row = readEventRow(*rows, container);
                if (row == RowResult::NoMoreRows)
                    break;
                ++result.rows;
                // Recorded for skipped rows too; otherwise a page ending in skipped rows would
                // have them read again by the next one.
                result.lastEventId = m_lastRowId;
                if (row == RowResult::Skipped)
                    ++skipped;
            }
            timing.checkpoint("SqlReaderProcess");
            if (skipped != 0)
            {
                m_reporting.info("SqlReader: {} events were skipped due to invalid data", skipped);
                result.status = EventsWorkerStatus::CompletedWithInvalidEvents;
            }
        }
        // Taken before the stages, which may append events that have no row of their own, such as
        // the traffic events of ProcessesStage. The count therefore covers decoded rows only.
        result.events = container.size();
        m_stages.collectAdditionalData(*this, container);
        timing.checkpoint("CollectAdditionalData");
        m_stages.collectProcesses(*this, container);
        timing.checkpoint("CollectProcesses");
        if ((flags & ModuleMetadataFlags_Collect) != 0)
        {
            m_stages.collectModuleMetadata(*this, container, flags);
            timing.checkpoint("CollectModuleMetadata");
        }
        // Undelivered events lower the status but do not fail the read.
        if (m_stages.deliver(*this, container, *consumer, flags) != 0)
            result.status = EventsWorkerStatus::CompletedWithInvalidEvents;
        timing.checkpoint("EventsConsumer");
        timing.logDetailed(m_reporting);
    }
    catch (const dbc::SQLException& e)
    {
        // Only database errors end here; other exceptions pass to the caller. Events delivered by
        // earlier pages stay with the consumer.
        m_reporting.error("{}", e.describe(true));
        result.status = EventsWorkerStatus::Failed;
    }
    return result;
}

bool SqlReader::getEventsCount(std::uint64_t& count, const EventFilterSet& filters, std::string_view queryHint)
{
    count = 0;
    if (!m_connection)
        return false;
    const utils::ScopedDurationLog duration("SqlReader::getEventsCount", m_reporting, m_performanceLogs, m_time);
    try
    {
        EventsQuery query = prepareEventsCountQuery(
            filters, queryHint,
            EventsQueryContext{*m_connection, m_statements, m_reporting, m_executionLimitTicks, m_maxProcessDepth});
        dbc::ResultSetPtr rows = query.statement->executeQuery();
        // A count query without a row is a failure, not a count of zero, though count is 0 in both
        // cases; the return value tells them apart.
        if (!rows->next())
            return false;
        count = rows->getUInt64(0);
        return true;
    }
    catch (const dbc::SQLException& e)
    {
        m_reporting.error("{}", e.describe(true));
        return false;
    }
}

}  // namespace da
