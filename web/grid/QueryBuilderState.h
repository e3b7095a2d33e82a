/*
 * Holds what one builder needs while it turns statement templates into SQL. Handlers stored by
 * pattern name take the argument text and return its expansion, and they work together through the
 * fields here: column marks, clauses, flags and the collected result. Some patterns depend on what
 * others have marked, so joins and sessionSelect put themselves back while firstPass is set and
 * write their SQL only once it is cleared.
 */
#pragma once

// The builder's private state, shared by the files that hold its pattern families. Not for use outside
// the builder.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json/JsonValue.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/EDbmsType.h"
#include "db/groups/INode.h"
#include "web/grid/ColumnsManager.h"
#include "web/grid/QueryBuilder.h"
#include "web/grid/QueryBuilderResult.h"
#include "web/grid/QueryFilterClauses.h"
#include "web/grid/SessionPhase.h"

namespace json_generator
{

struct QueryBuilder::State
{
    // Takes the argument text (empty without braces) and returns the expansion.
    using Handler = std::function<std::string(const std::string& argument)>;

    // The reporting, groups manager, catalogue and connection are kept as references and must
    // outlive the state. The user, the columns and the phase are copied.
    State(IReporting& reporting, groups::IGroupsManager& groupsManager, const dbc::ISqlStatementsHandler& catalogue,
          dbc::Connection& connection, const UserUuid& user, const ColumnsManager& columns, SessionPhase phase)
        : reporting(reporting),
          groupsManager(groupsManager),
          catalogue(catalogue),
          user(user),
          connection(connection),
          columns(columns),
          phase(phase)
    {
    }

    // Expansion and assembly (QueryBuilder.cpp).
    std::string expand(const std::string& text, std::optional<std::int64_t> sourceLine);
    std::string replaceAliases(const std::string& text, std::optional<std::int64_t> sourceLine);
    QueryBuilderResult build(const std::string& templateText, std::int64_t sourceLine, QueryBuilderResult previous);
    void registerBuiltInPatterns();
    void registerUserPattern(const std::string& name, std::string value);
    // Session patterns write the hint directly between "SELECT " and the select list, so a hint
    // that is not empty has to bring its own trailing space.
    std::string timeLimitHint() const;
    // Patterns that name the session table go through this function, so that they all agree on its
    // name in SQL.
    std::string tempTableName(const std::string& name) const;

    // Column, join and session patterns (QueryBuilderColumnPatterns.cpp).
    void registerPrequery(const ColumnInfo& column);
    bool anyUsedColumnHasJoins() const;
    // Ignores its argument. Throws if countColumn has already run in this state.
    std::string requestedColumns(const std::string& argument);
    // Ignores its argument. Throws if requestedColumns has already run, or if the phase neither
    // fills nor reads the session table.
    std::string countColumn(const std::string& argument);
    // Reads the usage marks of the columns, so its text is right only after every pattern that
    // marks columns has expanded.
    std::string joins(const std::string& argument);
    // Appends the aggregates marked for HAVING to its argument, and therefore also waits for the
    // second pass.
    std::string sessionSelect(const std::string& argument);
    std::string sessionFetch(const std::string& argument);
    // Needs idsSource to be set. It may add prequeries and statements to result besides returning
    // text.
    std::string sessionIds(const std::string& argument);

    // Clause, value and hint patterns (QueryBuilderClausePatterns.cpp).
    std::string clauseList(const std::string& argument, const char* separator, const char* keyword);
    std::string where(const std::string& argument);
    std::string having(const std::string& argument);
    std::string groupBy(const std::string& argument);
    std::string orderBy(const std::string& argument);
    std::string orderByDefault(const std::string& argument);
    std::string appendIf(const std::string& argument, const char* patternName, bool whenTrue);
    std::string appendIfTrue(const std::string& argument);
    std::string appendIfFalse(const std::string& argument);
    std::string groupId(const std::string& argument);
    std::string languageIdText(const std::string& argument);
    std::string usersActionsMask(const std::string& argument);
    std::string removedGroupsMaskText(const std::string& argument);
    std::string currentUserUuid(const std::string& argument);
    std::string maxExecutionTimeHint(const std::string& argument);
    std::string forceIndex(const std::string& argument);
    std::string grouping(const std::string& argument);
    std::string selection(const std::string& argument);
    std::string filtersWhere(const std::string& argument);
    std::string filtersHaving(const std::string& argument);
    std::string requestedGroupBy(const std::string& argument);
    std::string requestedOrder(const std::string& argument);

    // Access restriction patterns (QueryBuilderAccessPatterns.cpp).
    // Adds the script that fills the temporary table with the nodes' ids to the prequeries and returns
    // the table's name in SQL.
    std::string addTempTableScript(const std::string& name, const std::string& columnDefinition,
                                   const std::vector<groups::INodePtr>& nodes);
    // Being const, it cannot add to result as addTempTableScript does.
    std::pair<std::string, std::string> tempTableScript(const std::string& name, const std::string& columnDefinition,
                                                        const std::vector<groups::INodePtr>& nodes) const;
    bool allGroupsAccessible() const;
    std::string subgroupsJoin(const std::string& argument);
    std::string accessibleGroupsJoin(const std::string& argument);
    std::string viewableObjects(const std::string& argument);
    std::string notRemovedGroupsJoin(const std::string& argument);

    // True from the start. While it is set, patterns that depend on the marks of others return
    // their own pattern text in place of SQL.
    bool firstPass = true;
    bool joinsUsed = false;
    // This flag and countColumnUsed guard each other: once either is set, the other pattern
    // throws.
    bool requestedColumnsUsed = false;
    bool countColumnUsed = false;
    bool orderEmitted = false;
    std::uint8_t removedGroupsMask = 0;
    bool removedFilterUsed = false;
    // Handlers are looked up by name. One that captures this state must not outlive it.
    std::map<std::string, Handler> patterns;
    IReporting& reporting;
    groups::IGroupsManager& groupsManager;
    const dbc::ISqlStatementsHandler& catalogue;
    // The constructor does not derive this from the catalogue, so it stays MySQL until it is
    // assigned.
    dbc::EDbmsType dialect = dbc::EDbmsType_MySQL;
    std::map<std::string, std::string> aliases;
    // May be null. Then requestedColumns has no list to follow and falls back to marking all
    // columns that are not filter-only.
    utils::JsonValuePtr gridRequest;
    groups::INodePtr groupFilter;
    // Sorted by node identity, so that equal sets of nodes compare equal element by element.
    std::vector<groups::INodePtr> accessibleGroups;
    bool groupsOnly = false;
    std::int32_t languageId = 0;
    UserUuid user;
    dbc::Connection& connection;
    // A copy, because expansion writes usage marks into the entries and countColumn adds a column,
    // while the query definition is shared between requests.
    ColumnsManager columns;
    // Selects which text of a column's phased members is read.
    SessionPhase phase;
    QueryFilterClauses clauses;
    // Handlers add prequeries here as a side effect, and sessionIds adds statements as well.
    QueryBuilderResult result;
    std::optional<MaxIdCondition> maxIdCondition;
    bool noOrdering = false;
    // Holds a text of ids or the result of another builder. While it is empty, sessionIds throws.
    std::optional<IdsSource> idsSource;
    std::optional<taliso::AccessRight> objectReference;
    std::int64_t maxExecutionMilliseconds = 0;
};

}  // namespace json_generator
