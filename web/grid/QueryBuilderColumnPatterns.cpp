// The patterns that write the columns of a statement, their joins and prequeries, and the heads of the
// statements that fill and read the session table.

#include <set>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/QueryBuilderState.h"
#include "web/grid/SqlTextSplit.h"

namespace json_generator
{
namespace query_builder_columns_detail
{

// The name is passed through tempTableName before use, so it does not appear in SQL in this raw
// form.
constexpr const char* kSessionTable = "session_temp_table";
// Shared by requestedColumns and countColumn: whichever expands first sets its flag, and the other
// finds that flag and throws.
constexpr const char* kExclusiveColumns = "#COUNT.COLUMN and #REQUESTED.COLUMNS are mutually exclusive";

// Two joins that differ only in case or spacing are the same join.
std::string joinKey(const std::string& clause)
{
    // The key is only compared and is not written to SQL. For example "LEFT JOIN T  ON T.id = 1"
    // gives "leftjointont.id=1".
    std::string key;
    key.reserve(clause.size());
    for (char c : clause)
    {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
            continue;
        // Only ASCII letters are folded, so other bytes pass unchanged and the result does not
        // depend on the locale.
        key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return key;
}

}  // namespace query_builder_columns_detail

// Called by both requestedColumns and joins, so one column can arrive twice. The scripts land in a
// set, which keeps the repeated text once.
void QueryBuilder::State::registerPrequery(const ColumnInfo& column)
{
    if (!column.prequery.present(phase))
        return;
    if (!column.joins.present(phase))
        throw JsonGeneratorError("The prequery must have join statement defined also!",
                                 static_cast<std::uint64_t>(column.line));
    // The text is expanded only now, when the column is really used. An expansion that comes out
    // empty adds nothing.
    std::string script = expand(column.prequery.text(phase), column.line);
    if (!script.empty())
        result.prequeries.insert(std::move(script));
}

// Marks columns first and writes the list from the marks afterwards. The marks stay on the
// entries, where joins reads them to decide which joins the statement needs.
std::string QueryBuilder::State::requestedColumns(const std::string&)
{
    if (countColumnUsed)
        throw JsonGeneratorError(query_builder_columns_detail::kExclusiveColumns);
    requestedColumnsUsed = true;

    if (gridRequest)
    {
        // A request of the wrong JSON kind fails with the JSON model's own conversion error.
        if (const utils::JsonValuePtr required = gridRequest->asObject().find("requiredFields"))
        {
            for (const utils::JsonValuePtr& element : required->asArray().elements())
            {
                // A null element has no line to report, so 0 stands in for it.
                if (!element || !element->isString())
                    throw JsonGeneratorError(fmt::format("The {0} json array item is not string!", "requiredFields"),
                                             element ? element->line() : 0);
                ColumnsManager::Entry* entry = columns.find(element->text());
                if (entry == nullptr)
                    throw JsonGeneratorError(
                        fmt::format("Requested column '{0}' is not defined in JSONGenerator config", element->text()));
                // A filter-only column named in the request is passed over without an error. Its
                // name must still exist, because the lookup above runs first.
                if (!entry->column.filterOnly)
                    entry->usage |= column_usage::kRequested;
            }
        }
    }

    // Looks at the marks and not at the request, so marks set before this call count too.
    bool anyRequested = false;
    for (const auto& [key, entry] : columns.entries())
        anyRequested = anyRequested || (entry.usage & column_usage::kRequested) != 0;
    // With nothing marked, every column that is not filter-only is selected. This covers a missing
    // request, an empty "requiredFields" and one that names only filter-only columns.
    if (!anyRequested)
        for (auto& [key, entry] : columns.entries())
            if (!entry.column.filterOnly)
                entry.usage |= column_usage::kRequested;

    std::string list;
    for (const auto& [key, entry] : columns.entries())
    {
        if ((entry.usage & column_usage::kRequested) == 0)
            continue;
        if (!list.empty())
            list += ", ";
        // A column with expression "COUNT(*)" and id "Expression3" is written as "COUNT(*) AS
        // Expression3"; one without an expression is written as a plain reference.
        const ColumnInfo& column = entry.column;
        if (column.expression.present(phase))
            list += fmt::format("{} AS {}", column.expression.text(phase), column.columnId.text(phase));
        else
            list += columnReference(column, phase);
        registerPrequery(column);
    }
    return list;
}

// Returns the id column of the session table and registers it as a requested column named "count".
// The change stays in this builder, because columns is the state's own copy.
std::string QueryBuilder::State::countColumn(const std::string&)
{
    if (requestedColumnsUsed)
        throw JsonGeneratorError(query_builder_columns_detail::kExclusiveColumns);
    countColumnUsed = true;

    const std::string sessionTable = tempTableName(query_builder_columns_detail::kSessionTable);
    std::string idColumn = fmt::format("{}.id", sessionTable);

    // The id exists only while the session table is filled or read, so other phases are refused,
    // SelectIntoSessionCount among them.
    if (phase != SessionPhase::SelectIntoSession && phase != SessionPhase::FetchUsingSession)
        throw JsonGeneratorError("Unsupported unique expression for session phase");
    // Table and id are set for the current phase only, since the column lives no longer than this
    // builder.
    ColumnInfo count;
    count.frontendId = "count";
    *count.table.part(phase) = sessionTable;
    *count.columnId.part(phase) = idColumn;
    columns.insertOrReplace(count).usage |= column_usage::kRequested;
    return idColumn;
}

std::string QueryBuilder::State::joins(const std::string&)
{
    // Set on both passes, so the flag is already valid before the joins themselves are written.
    joinsUsed = true;
    // On the first pass the pattern puts itself back into the text, because patterns expanded
    // after it may still mark columns whose joins are needed.
    if (firstPass)
        return fmt::format("{}JOINS", '#');

    std::string written;
    // Shared by all columns, so a join needed by several of them is written once, at the place of
    // the first.
    std::set<std::string> seen;
    for (const auto& [key, entry] : columns.entries())
    {
        if (entry.usage == 0)
            continue;
        const ColumnInfo& column = entry.column;
        // Must stay ahead of the check below: a filter-only column skipped when the session table
        // is read still has its prequery registered.
        registerPrequery(column);
        // Reading the session table needs no joins for columns that only filtered the rows put into it.
        if (!column.joins.present(phase) || (phase == SessionPhase::FetchUsingSession && column.filterOnly))
            continue;
        // Clauses are compared one by one, not as a whole text. Two columns that share the first
        // join and differ in the second give three joins, not four.
        for (const std::string& clause : splitSqlStatements(column.joins.text(phase)))
        {
            // The key is built from the text before expansion, so a repeated clause is not
            // expanded again.
            if (!seen.insert(query_builder_columns_detail::joinKey(clause)).second)
                continue;
            written += ' ';
            written += expand(clause, column.line);
        }
    }
    return written;
}

std::string QueryBuilder::State::sessionSelect(const std::string& argument)
{
    // Put back on the first pass, like the joins, because the HAVING marks read below may not be
    // set yet. The argument "o.id" returns as "#SESSION.SELECT{ o.id }".
    if (firstPass)
        return fmt::format("{}SESSION.SELECT{{ {} }}", '#', argument);

    // The aggregates that HAVING conditions test go into the session table under their result names.
    std::string aggregates;
    for (const auto& [key, entry] : columns.entries())
    {
        const ColumnInfo& column = entry.column;
        if ((entry.usage & column_usage::kHaving) == 0 || !column.isAggregate)
            continue;
        // The leading comma lets each aggregate follow the argument directly: "o.id" and
        // SUM(o.size) named total give "o.id, SUM(o.size) AS total".
        aggregates +=
            fmt::format(", {} AS {}", expand(column.expression.text(phase), column.line), column.columnId.text(phase));
    }
    // The counting phase gets the same select list, but without the time limit hint.
    if (phase == SessionPhase::SelectIntoSessionCount)
        return fmt::format("SELECT {}{} ", argument, aggregates);
    return fmt::format("SELECT {}{}{} ", timeLimitHint(), argument, aggregates);
}

std::string QueryBuilder::State::sessionFetch(const std::string& argument)
{
    // The first piece is the select list and the optional second one is an alias for the session
    // table. Pieces "s.id" and "s" give "SELECT s.id FROM ... AS s ", with any time limit hint
    // after SELECT.
    const std::vector<std::string> pieces = splitOutsideBraces(argument);
    const std::string sessionTable = tempTableName(query_builder_columns_detail::kSessionTable);
    if (pieces.size() == 1)
        return fmt::format("SELECT {}{} FROM {} ", timeLimitHint(), expand(pieces[0], std::nullopt), sessionTable);
    if (pieces.size() == 2)
        return fmt::format("SELECT {}{} FROM {} AS {} ", timeLimitHint(), expand(pieces[0], std::nullopt), sessionTable,
                           expand(pieces[1], std::nullopt));
    throw JsonGeneratorError("Too many parameters in pattern SESSION.FETCH");
}

std::string QueryBuilder::State::sessionIds(const std::string&)
{
    constexpr const char* kMissing = "Missing subquery or list of ids for SESSION.IDS.";
    if (!idsSource)
        throw JsonGeneratorError(kMissing);
    // The source is either a ready list of ids, returned as it stands, or the result of another
    // builder.
    if (const std::string* ids = std::get_if<std::string>(&*idsSource))
        return *ids;
    const QueryBuilderResult& selection = std::get<QueryBuilderResult>(*idsSource);
    if (selection.statements.empty())
        throw JsonGeneratorError(kMissing);
    // Only the last statement can stand inside the surrounding text. Of three statements, the
    // first two move to this result with the prequeries, and the third is returned. The emptiness
    // check above keeps end() - 1 and back() valid.
    result.prequeries.insert(selection.prequeries.begin(), selection.prequeries.end());
    result.statements.insert(result.statements.end(), selection.statements.begin(), selection.statements.end() - 1);
    return selection.statements.back();
}

}  // namespace json_generator
