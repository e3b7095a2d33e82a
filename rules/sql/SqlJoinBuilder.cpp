/*
 * Builds the join clauses used by the rule statements, both through a small builder and as
 * ready-made texts for the common joins. Equal joins come out as identical text, which is what
 * lets addJoin detect duplicates by comparing strings.
 */
#include "rules/sql/SqlJoinBuilder.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "rules/sql/SqlConditionsJoin.h"

namespace rules
{

const char* sqlJoinKeyword(ESqlJoinType type) noexcept
{
    return type == ESqlJoinType::Inner ? "INNER JOIN" : "LEFT JOIN";
}

// Until `alias` is called, the table name itself qualifies the columns. The table is moved only
// into the second member, after the text has been formatted from it.
SqlJoinBuilder::SqlJoinBuilder(std::string table, ESqlJoinType type)
    : m_text(fmt::format("{} {}", sqlJoinKeyword(type), table)), m_alias(std::move(table))
{
}

// Affects only later `on` calls, as conditions already added keep the old qualifier.
SqlJoinBuilder& SqlJoinBuilder::alias(std::string_view alias)
{
    m_text += fmt::format(" AS {}", alias);
    m_alias = alias;
    return *this;
}

SqlJoinBuilder& SqlJoinBuilder::on(std::string_view column, std::string_view expression)
{
    m_onConditions.insert(fmt::format("{}.{} = {}", m_alias, column, expression));
    return *this;
}

std::string SqlJoinBuilder::build() const
{
    return m_text + fmt::format(" ON {}", sql_common::joinConditionsAnd(m_onConditions));
}

// The set puts the client first: "INNER JOIN t AS event_processes ON (event_processes.clientId =
// events.client) AND (event_processes.processId = events.process)".
std::string eventProcessJoin(std::string table, ESqlJoinType type)
{
    return SqlJoinBuilder(std::move(table), type)
        .alias(fmt::format("{}_processes", "event"))
        .on("processId", "events.process")
        .on("clientId", "events.client")
        .build();
}

const std::string& parentProcessJoin()
{
    // Built once on first use, so the returned reference stays valid for later callers.
    static const std::string join = SqlJoinBuilder("processes", ESqlJoinType::Left)
                                        .alias(fmt::format("{}_processes", "parent_event"))
                                        .on("processId", fmt::format("{}_processes.parentId", "event"))
                                        .build();
    return join;
}

const std::string& targetProcessJoin()
{
    static const std::string join = SqlJoinBuilder("processes", ESqlJoinType::Left)
                                        .alias(fmt::format("{}_processes", "event_target"))
                                        .on("processId", "events.targetProcess")
                                        .build();
    return join;
}

const std::string& additionalModuleJoin()
{
    static const std::string join =
        SqlJoinBuilder("events_additional_module", ESqlJoinType::Left).on("eventId", "events.eventId").build();
    return join;
}

// Keeps the order of first insertion, because a join may refer to an alias introduced by an
// earlier one.
void addJoin(std::vector<std::string>& joins, const std::string& join)
{
    if (std::find(joins.begin(), joins.end(), join) == joins.end())
        joins.push_back(join);
}

}  // namespace rules
