/*
 * Selects the events of one process, alone or with its descendants. The single process becomes a
 * bound condition; for a tree, the descendants are first collected with one query per generation,
 * and their ids then fill a second temporary table that the events are joined to.
 */
#include "events/stored/ProcessEventFilter.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "events/sql/TempTableHandler.h"
#include "events/stored/EventFilterBuilder.h"
#include "events/stored/IdTempTable.h"

namespace da
{

namespace
{

// Separate from the table below: this one is refilled for each generation, while the other holds
// the final ids and stays with the builder.
constexpr const char* kGenerationTable = "event_filter_process_generation";
constexpr const char* kProcessesTable = "event_filter_processes";
constexpr const char* kProcessIdColumns = "processId BIGINT PRIMARY KEY";

// The process and its descendants, generation by generation. The ids travel through a temporary table
// and come back as typed columns, so nothing the database returns is ever put into a statement's text;
// a process met again (parent links may form a cycle) is not followed twice, and no more than maxDepth
// generations are followed.
std::vector<std::int64_t> collectDescendants(EventFilterBuilder& builder, std::int64_t processId)
{
    // The starting process is in the result and in the seen set from the outset, so a parent link
    // leading back to it adds nothing.
    std::vector<std::int64_t> all{processId};
    std::unordered_set<std::int64_t> seen{processId};
    std::vector<std::int64_t> generation{processId};
    auto statement = builder.connection().createStatement();
    // A maximum depth of 0 gives the process alone, and 2 adds its children and grandchildren.
    for (int depth = 0; depth < builder.maxProcessDepth() && !generation.empty(); ++depth)
    {
        // The fill empties the table first, so the query below finds the children of the latest
        // generation only.
        auto table = fillIdTempTable(builder.reporting(), builder.connection(), builder.statements(), kGenerationTable,
                                     kProcessIdColumns, generation);
        const dbc::SqlRequest children = builder.statements().formatStatement(
            dbc::sqlStatement<"GET_PROCESS_CHILDREN">(), dbc::SqlIdentifier(table->tableName()));
        std::vector<std::int64_t> next;
        auto rows = statement->executeQuery(children);
        while (rows->next())
        {
            if (rows->isNull(0))
                continue;
            const std::int64_t child = rows->getInt64(0);
            // True only for an id not met before. This also keeps the result distinct, as the
            // primary key of the final table requires.
            if (seen.insert(child).second)
                next.push_back(child);
        }
        // Closes the result before the table's handler is destroyed and the next round uses the
        // connection again.
        rows.reset();
        all.insert(all.end(), next.begin(), next.end());
        // An empty generation ends the loop. If 5 has children 6 and 7, and 7 has child 5, the
        // rounds give {6, 7} and {}, and the result is 5, 6, 7.
        generation = std::move(next);
    }
    return all;
}

}  // namespace

ProcessEventFilter::ProcessEventFilter(std::int64_t processId, bool withDescendants)
    : EventFilter(event_filter_kind::kProcess), m_processId(processId), m_withDescendants(withDescendants)
{
}

void ProcessEventFilter::apply(EventFilterBuilder& builder) const
{
    // Id 0 stands for no process and adds no condition.
    if (m_processId == 0)
        return;
    if (!m_withDescendants)
    {
        // Copied so that the binding function does not refer back to this filter.
        const std::int64_t id = m_processId;
        builder.addCondition("events.process = ?", [id](dbc::PreparedStatement& statement, std::uint32_t& position) {
            statement.setInt64(position++, id);
        });
        return;
    }
    const std::vector<std::int64_t> processes = collectDescendants(builder, m_processId);
    auto table = fillIdTempTable(builder.reporting(), builder.connection(), builder.statements(), kProcessesTable,
                                 kProcessIdColumns, processes);
    const std::string name = table->tableName();
    builder.addJoin(name, fmt::format("INNER JOIN {0} ON {0}.processId = events.process", name));
    // Hands the table's handler to the builder, since the joined query runs after this method has
    // returned.
    builder.keepTable(std::move(table));
}

}  // namespace da
