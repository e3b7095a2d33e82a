#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string_view>

#include "events/parser/ParserBase.h"
#include "events/stored/ModuleMetadataFlags.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace dbc
{
class Connection;
class ResultSet;
}  // namespace dbc

namespace events
{
class IEventsConsumer;
}

namespace da
{

class EventContainer;
class EventFilterSet;
class IEventReadingStages;

namespace sql_reader_detail
{
// The reader's own arena; a base of the reader so that it exists before the process tables that
// allocate from it.
struct ReaderArena
{
    explicit ReaderArena(std::pmr::memory_resource* upstream);
    std::pmr::monotonic_buffer_resource arena;
};
}  // namespace sql_reader_detail

// Reads stored events back into event objects and hands them one by one to a consumer, on the calling
// thread with its connection. One reader serves one read or one count; everything it made goes with its
// arena when it is destroyed.
class SqlReader : private sql_reader_detail::ReaderArena, public events::ParserBase
{
public:
    enum class EventsWorkerStatus : std::int32_t
    {
        Completed = 0,
        // Completed, but rows were skipped or events could not be delivered.
        CompletedWithInvalidEvents = 1,
        Failed = 2,
    };

    enum class RowResult : std::int32_t
    {
        Added = 0,
        NoMoreRows = 1,
        Skipped = 2,
    };

    // Rows per pass of a read that has neither an id nor a range filter.
    static constexpr std::uint64_t kPageRows = 100000;
    static constexpr std::size_t kFirstArenaBuffer = 2 * 1024 * 1024;

    // connection may be null (every read then fails). configuration may be null: defaults. upstream:
    // where the arena takes its memory from; null for the process's default resource.
    // `time` times the reads for the performance log.
    SqlReader(IReporting& reporting, dbc::Connection* connection, const dbc::ISqlStatementsHandler& statements,
              const utils::ConfigurationManager* configuration, IEventReadingStages& stages,
              const utils::ITimeSource& time, std::pmr::memory_resource* upstream = nullptr);
    ~SqlReader() override;
    SqlReader(const SqlReader&) = delete;
    SqlReader& operator=(const SqlReader&) = delete;

    // Reads every selected event into the consumer. True when the read completed (also with invalid
    // events met); count (optional) receives the number of events decoded from rows. A read with an id
    // or range filter runs one pass; any other is paged by event id, kPageRows rows a pass.
    bool getEvents(events::IEventsConsumer* consumer, std::uint64_t* count, const EventFilterSet& filters,
                   std::string_view queryHint, ModuleMetadataFlags flags);
    // False (count 0) without a connection, on a database error or when the count query gives no row.
    bool getEventsCount(std::uint64_t& count, const EventFilterSet& filters, std::string_view queryHint);

    // Decodes the next row of the events query into the container.
    RowResult readEventRow(dbc::ResultSet& rows, EventContainer& container);

    dbc::Connection* connection() const noexcept { return m_connection; }
    const dbc::ISqlStatementsHandler& statements() const noexcept { return m_statements; }
    const utils::ConfigurationManager* configuration() const noexcept { return m_configuration; }
    IReporting& reporting() const noexcept { return m_reporting; }
    std::pmr::memory_resource& memoryResource() noexcept { return arena; }
    int maxProcessDepth() const noexcept { return m_maxProcessDepth; }
    std::int64_t executionLimitTicks() const noexcept { return m_executionLimitTicks; }

private:
    struct PassResult
    {
        EventsWorkerStatus status = EventsWorkerStatus::Completed;
        // Events decoded from rows.
        std::uint64_t events = 0;
        // Rows the query returned, decoded or not, and the id of the last one.
        std::uint64_t rows = 0;
        std::int64_t lastEventId = 0;
    };

    PassResult getEventsWorker(events::IEventsConsumer* consumer, const EventFilterSet& filters,
                               std::string_view queryHint, ModuleMetadataFlags flags);

    IReporting& m_reporting;
    dbc::Connection* m_connection;
    const dbc::ISqlStatementsHandler& m_statements;
    const utils::ConfigurationManager* m_configuration;
    IEventReadingStages& m_stages;
    const utils::ITimeSource& m_time;
    int m_maxProcessDepth;
    std::int64_t m_executionLimitTicks;
    // Server.SqlReaderPerformanceLogs: timing lines of each pass and count at Debug.
    bool m_performanceLogs;
    // The event id column of the row readEventRow read last.
    std::int64_t m_lastRowId = 0;
};

}  // namespace da
