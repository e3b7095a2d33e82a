/*
 * Builds up the text of one query and its bound values while filters are applied. Joins and
 * conditions are appended in call order, each with an optional binder, and bind later replays the
 * binders. The filters must therefore have been applied before the texts are read and bind runs.
 */
#include "events/stored/EventFilterBuilder.h"

#include <utility>

#include "events/sql/TempTableHandler.h"

namespace da
{

EventFilterBuilder::EventFilterBuilder(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                       IReporting& reporting, int maxProcessDepth)
    : m_connection(connection), m_statements(statements), m_reporting(reporting), m_maxProcessDepth(maxProcessDepth)
{
}

EventFilterBuilder::~EventFilterBuilder() = default;

void EventFilterBuilder::addJoin(std::string_view key, std::string_view joinText, Binder binder)
{
    // A repeated key drops the text and its binder together, so values and placeholders stay
    // matched.
    if (!m_joinKeys.emplace(key).second)
        return;
    m_joins.append(joinText);
    m_joins += ' ';
    if (binder)
        m_joinBinders.push_back(std::move(binder));
}

void EventFilterBuilder::addCondition(std::string_view condition, Binder binder)
{
    // Conditions a and b give "WHERE (a) AND (b) "; the parentheses keep an OR inside one
    // condition from reaching the next.
    m_conditions += m_conditions.empty() ? "WHERE (" : "AND (";
    m_conditions.append(condition);
    m_conditions += ") ";
    if (binder)
        m_conditionBinders.push_back(std::move(binder));
}

void EventFilterBuilder::setLimit(std::string limitText, std::string orderText)
{
    m_limit = std::move(limitText);
    m_order = std::move(orderText);
}

void EventFilterBuilder::keepTable(TempTable table)
{
    if (table)
        m_tables.push_back(std::move(table));
}

void EventFilterBuilder::bind(dbc::PreparedStatement& statement) const
{
    // One position runs through both loops: if a join binds two values, they take 0 and 1 and the
    // first condition starts at 2.
    std::uint32_t position = 0;
    for (const Binder& binder : m_joinBinders)
        binder(statement, position);
    for (const Binder& binder : m_conditionBinders)
        binder(statement, position);
}

std::vector<EventFilterBuilder::TempTable> EventFilterBuilder::releaseTables()
{
    return std::move(m_tables);
}

}  // namespace da
