#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "db/PreparedStatementMemory.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace sql_common
{
class TempTableHandler;
}

namespace da
{

class EventFilterSet;

// What the query builders work with: the reader's connection and catalogue, where to log, the
// execution time limit (ticks of 100 ns) and the longest process chain a descendants filter follows.
struct EventsQueryContext
{
    dbc::Connection& connection;
    const dbc::ISqlStatementsHandler& statements;
    IReporting& reporting;
    std::int64_t executionLimitTicks = 0;
    int maxProcessDepth = 2000;
};

// A bound statement and the temporary tables it reads; the tables are emptied when the query ends, so
// the statement and its result must be done with before.
struct EventsQuery
{
    std::vector<std::unique_ptr<sql_common::TempTableHandler>> tables;
    dbc::PreparedStatementPtr statement;

    EventsQuery();
    EventsQuery(EventsQuery&&) noexcept;
    EventsQuery& operator=(EventsQuery&&) noexcept;
    ~EventsQuery();
};

// The basic rows of the events the filters select. The hint is formatted in unchanged. Database errors
// reach the caller.
EventsQuery prepareEventsQuery(const EventFilterSet& filters, std::string_view queryHint,
                               const EventsQueryContext& context);

// One row, one column: how many events the filters select.
EventsQuery prepareEventsCountQuery(const EventFilterSet& filters, std::string_view queryHint,
                                    const EventsQueryContext& context);

}  // namespace da
