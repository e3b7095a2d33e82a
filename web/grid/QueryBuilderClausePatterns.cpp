// The patterns that assemble clauses from optional pieces, insert the request's fragments and single
// values of the request's context, choose text by a condition and write the dialect's hints.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "db/groups/INode.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/QueryBuilderState.h"
#include "web/grid/SqlTextSplit.h"

namespace json_generator
{
namespace query_builder_clauses_detail
{

constexpr const char* kMissingParameters = "Missing parameters in pattern {0}!";

[[noreturn]] void throwMissingParameters(const char* pattern)
{
    // The error carries no line; build adds the template's line when it catches it.
    throw JsonGeneratorError(fmt::format(fmt::runtime(kMissingParameters), pattern));
}

// The 32 lower-case hexadecimal digits of the UUID in text order, in single quotes.
std::string uuidHexLiteral(const boost::uuids::uuid& uuid)
{
    std::string digits = boost::uuids::to_string(uuid);
    // The text form has 36 characters, four of them hyphens: 00112233-4455-6677-8899-aabbccddeeff
    // becomes '00112233445566778899aabbccddeeff'.
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    return fmt::format("'{}'", digits);
}

}  // namespace query_builder_clauses_detail

// Expands each piece by itself and joins those that are not empty, so a template can list optional
// conditions without caring which are filled. With "a = 1,#FILTERS.WHERE" and no filters the
// result is "WHERE a = 1". Pieces are joined without parentheses, so a condition with OR has to
// bring its own.
std::string QueryBuilder::State::clauseList(const std::string& argument, const char* separator, const char* keyword)
{
    if (argument.empty())
        query_builder_clauses_detail::throwMissingParameters(keyword);
    std::vector<std::string> kept;
    for (std::string piece : splitOutsideBraces(argument))
    {
        boost::algorithm::trim(piece);
        std::string expanded = expand(piece, std::nullopt);
        boost::algorithm::trim(expanded);
        if (!expanded.empty())
            kept.push_back(std::move(expanded));
    }
    // A clause whose pieces all came out empty disappears with its keyword.
    if (kept.empty())
        return {};
    return fmt::format("{} {}", keyword, boost::algorithm::join(kept, separator));
}

// Puts the builder's own conditions before those of the template. With the removed filter in use,
// a limit of 500 on column id and the argument "x = 1", the clause is "WHERE
// (clients_removed.removed = 0) AND (id<=500) AND x = 1".
std::string QueryBuilder::State::where(const std::string& argument)
{
    std::set<std::string> ownConditions;
    // Set when NOT.REMOVED.GROUPS.JOIN expands, which must therefore stand before this WHERE in
    // the template; the condition refers to the table alias that the join introduces.
    if (removedFilterUsed)
        ownConditions.insert("clients_removed.removed = 0");
    if (maxIdCondition)
        ownConditions.insert(fmt::format("{}<={}", maxIdCondition->column, maxIdCondition->maxId));
    if (ownConditions.empty())
        return clauseList(argument, " AND ", "WHERE");
    const std::string own = fmt::format("({})", boost::algorithm::join(ownConditions, ") AND ("));
    // An empty argument is accepted on this path: the empty piece after the comma is dropped and
    // the builder's own conditions remain.
    return clauseList(fmt::format("{},{}", own, argument), " AND ", "WHERE");
}

std::string QueryBuilder::State::having(const std::string& argument)
{
    return clauseList(argument, " AND ", "HAVING");
}

std::string QueryBuilder::State::groupBy(const std::string& argument)
{
    return clauseList(argument, ", ", "GROUP BY");
}

std::string QueryBuilder::State::orderBy(const std::string& argument)
{
    std::string clause;
    // In the count phase the statement becomes a subquery, where SQL Server refuses a plain ORDER
    // BY, and the order would not change the count.
    if (phase != SessionPhase::SelectIntoSessionCount && !noOrdering)
        clause = clauseList(argument, ", ", "ORDER BY");
    // Written on every call, also when no clause came out, so the latest ORDERBY decides for the
    // ORDERBY.DEFAULT patterns after it.
    orderEmitted = !clause.empty();
    return clause;
}

std::string QueryBuilder::State::orderByDefault(const std::string& argument)
{
    if (phase == SessionPhase::SelectIntoSessionCount || noOrdering || orderEmitted)
        return {};
    return clauseList(argument, ", ", "ORDER BY");
}

std::string QueryBuilder::State::appendIf(const std::string& argument, const char* patternName, bool whenTrue)
{
    // Cut at every comma, braces or not: the text ends at its first comma.
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, argument, [](char c) { return c == ','; });
    // A condition and a text are required; pieces after the second are ignored.
    if (pieces.size() < 2)
        query_builder_clauses_detail::throwMissingParameters(patternName);
    std::string condition = expand(pieces[0], std::nullopt);
    boost::algorithm::trim(condition);
    // Expanded even if the text is then dropped, so patterns inside it still set their flags and
    // add their prequeries.
    std::string text = expand(pieces[1], std::nullopt);
    boost::algorithm::trim(text);
    // Only "0" counts as false; an empty condition holds. With #REMOVED_GROUPS_MASK as the
    // condition, a mask of 0 drops the text of APPEND_IF_TRUE and a mask of 1 keeps it.
    const bool holds = condition != "0";
    return holds == whenTrue ? text : std::string();
}

std::string QueryBuilder::State::appendIfTrue(const std::string& argument)
{
    return appendIf(argument, "APPEND_IF_TRUE", true);
}

std::string QueryBuilder::State::appendIfFalse(const std::string& argument)
{
    return appendIf(argument, "APPEND_IF_FALSE", false);
}

std::string QueryBuilder::State::groupId(const std::string&)
{
    if (!groupFilter)
        throw JsonGeneratorError(
            "Pattern GROUP.ID is referenced in queries.cfg but GroupFilter hasn't been passed to JsonGenerator");
    return std::to_string(groupFilter->getId());
}

std::string QueryBuilder::State::languageIdText(const std::string&)
{
    return std::to_string(languageId);
}

std::string QueryBuilder::State::usersActionsMask(const std::string&)
{
    // 0xDA6D78: the user actions that the action lists show.
    return "14314872";
}

std::string QueryBuilder::State::removedGroupsMaskText(const std::string&)
{
    return std::to_string(static_cast<unsigned>(removedGroupsMask));
}

std::string QueryBuilder::State::currentUserUuid(const std::string&)
{
    // Stops the build rather than comparing with a nil id.
    if (user.is_nil())
        throw JsonGeneratorError("Current user UUID is not set!");
    const std::string literal = query_builder_clauses_detail::uuidHexLiteral(user.uuid());
    // Style 2 reads hexadecimal digits without a 0x prefix. Both branches yield the same 16 bytes,
    // in the order of the UUID's text.
    if (dialect == dbc::EDbmsType_MicrosoftSQL)
        return fmt::format("CONVERT(VARBINARY(MAX), {}, 2)", literal);
    return fmt::format("UNHEX({})", literal);
}

std::string QueryBuilder::State::maxExecutionTimeHint(const std::string& argument)
{
    // The limit comes from the template here, not from the builder's maximum as in timeLimitHint.
    // "5000" passes while "5 s" and "-1" do not; an empty argument passes too.
    if (!std::all_of(argument.begin(), argument.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw JsonGeneratorError("MAX.EXECUTION.TIME.HINT accepts one numeric argument");
    return catalogue.formatStatement(dbc::sqlStatement<"MAX_EXECUTION_TIME_HINT">(), dbc::SqlFragment(argument)).text;
}

std::string QueryBuilder::State::forceIndex(const std::string& argument)
{
    if (argument.empty())
        throw JsonGeneratorError("Missing parameters in pattern FORCE.INDEX");
    // Both forms belong after the table's name in FROM. The argument is inserted as it stands, so
    // a list of indexes may hold commas.
    if (dialect == dbc::EDbmsType_MicrosoftSQL)
        return fmt::format("WITH (INDEX({}))", argument);
    return fmt::format("FORCE INDEX({})", argument);
}

std::string QueryBuilder::State::grouping(const std::string&)
{
    // The text was prepared in the constructor. When it is empty inside a clause pattern,
    // clauseList drops the piece.
    return clauses.groupingCondition;
}

std::string QueryBuilder::State::selection(const std::string&)
{
    return clauses.selectionCondition;
}

std::string QueryBuilder::State::filtersWhere(const std::string&)
{
    return clauses.filtersWhere;
}

std::string QueryBuilder::State::filtersHaving(const std::string&)
{
    return clauses.filtersHaving;
}

std::string QueryBuilder::State::requestedGroupBy(const std::string&)
{
    return clauses.requestedGroupBy;
}

std::string QueryBuilder::State::requestedOrder(const std::string&)
{
    // Without a requested order, an ORDERBY holding only this pattern comes out empty,
    // orderEmitted stays false and a later ORDERBY.DEFAULT takes over.
    return clauses.requestedOrder;
}

}  // namespace json_generator
