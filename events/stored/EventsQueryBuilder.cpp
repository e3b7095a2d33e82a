/*
 * Turns a filter set into a prepared statement with its values bound. A builder collects the
 * pieces as the filters are applied, the statement text is formatted from them, and prepareBuilt
 * prepares it, binds the values and moves the temporary tables into the result. The count query
 * takes the same path unless a lone filter supplies its own statement. The set must already be
 * sorted, as its order is taken as it stands.
 */
#include "events/stored/EventsQueryBuilder.h"

#include <string>
#include <utility>

#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "events/sql/TempTableHandler.h"
#include "events/stored/EventFilterBuilder.h"
#include "events/stored/EventFilterSet.h"

namespace da
{

namespace
{

constexpr std::int64_t kQueryTicksPerMillisecond = 10000;

std::int64_t limitMilliseconds(const EventsQueryContext& context)
{
    // Whole milliseconds, with the rest cut off: 300000000 ticks give 30000, and 9999 ticks give
    // 0.
    return context.executionLimitTicks / kQueryTicksPerMillisecond;
}

void applyFilters(EventFilterBuilder& builder, const EventFilterSet& filters)
{
    for (const auto& filter : filters)
        filter->apply(builder);
}

EventsQuery prepareBuilt(EventFilterBuilder& builder, const dbc::SqlRequest& request, const EventsQueryContext& context)
{
    EventsQuery query;
    // The query takes over the tables because the builder is gone by the time the caller runs the
    // statement.
    query.tables = builder.releaseTables();
    query.statement = context.connection.prepareStatement(request);
    builder.bind(*query.statement);
    return query;
}

}  // namespace

// Defined here, where TempTableHandler is complete; the header only forward declares it.
EventsQuery::EventsQuery() = default;
EventsQuery::EventsQuery(EventsQuery&&) noexcept = default;
EventsQuery& EventsQuery::operator=(EventsQuery&&) noexcept = default;
// The statement goes before the tables it reads are emptied.
EventsQuery::~EventsQuery()
{
    statement.reset();
}

EventsQuery prepareEventsQuery(const EventFilterSet& filters, std::string_view queryHint,
                               const EventsQueryContext& context)
{
    EventFilterBuilder builder(context.connection, context.statements, context.reporting, context.maxProcessDepth);
    // Must run before the builder's texts are read, since they are empty until the filters have
    // added to them.
    applyFilters(builder, filters);
    const dbc::SqlFragment hint{std::string(queryHint)};
    const dbc::SqlFragment joins{builder.joinText()};
    const dbc::SqlFragment conditions{builder.conditionText()};
    const std::int64_t milliseconds = limitMilliseconds(context);
    // A non-empty limit text picks the statement that has slots for order and limit; an order text
    // without a limit is not used.
    const dbc::SqlRequest request =
        builder.limitText().empty()
            ? context.statements.formatStatement(dbc::sqlStatement<"SELECT_EVENTS_BASIC_INFO">(), milliseconds, hint,
                                                 joins, conditions)
            : context.statements.formatStatement(
                  dbc::sqlStatement<"SELECT_EVENTS_BASIC_INFO_WITH_LIMIT">(), milliseconds, hint, joins, conditions,
                  dbc::SqlFragment(builder.orderText()), dbc::SqlFragment(builder.limitText()));
    return prepareBuilt(builder, request, context);
}

EventsQuery prepareEventsCountQuery(const EventFilterSet& filters, std::string_view queryHint,
                                    const EventsQueryContext& context)
{
    // Only a lone filter may answer with its own count, since that statement would leave out the
    // conditions of others. An empty statement means it has none, and the general count is built.
    if (filters.size() == 1)
    {
        EventsQuery own;
        own.statement = filters.filters().front()->countStatement(context.connection, context.statements);
        if (own.statement)
            return own;
    }
    EventFilterBuilder builder(context.connection, context.statements, context.reporting, context.maxProcessDepth);
    applyFilters(builder, filters);
    // The limit and order texts are left out, so a limit set by a filter does not cap the count.
    const dbc::SqlRequest request = context.statements.formatStatement(
        dbc::sqlStatement<"SELECT_EVENTS_COUNT">(), limitMilliseconds(context),
        dbc::SqlFragment(std::string(queryHint)), dbc::SqlFragment(builder.joinText()),
        dbc::SqlFragment(builder.conditionText()));
    return prepareBuilt(builder, request, context);
}

}  // namespace da
