/*
 * Turns a finished builder result into the flat list of statements to run. Prequeries come first,
 * cut into single statements, then the statements in their order. A row limit changes only the
 * last statement, in the form the database dialect expects.
 */
#include "web/grid/QueryBuilderResult.h"

#include <boost/algorithm/string/predicate.hpp>
#include <fmt/format.h>

#include "db/statements/ISqlStatementsHandler.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/SqlTextSplit.h"

namespace json_generator
{

std::vector<std::string> QueryBuilderResult::toStatements(const dbc::ISqlStatementsHandler* catalogue,
                                                          std::optional<std::uint64_t> limit) const
{
    if (statements.empty())
        throw JsonGeneratorError("The query has no statement to run", static_cast<std::uint64_t>(sourceLine));

    // The dialect also decides how prequeries are cut, even without a limit. A null catalogue
    // counts as a dialect with backslash escapes.
    const bool backslashEscapes = catalogue == nullptr || catalogue->getDbmsType() != dbc::EDbmsType_MicrosoftSQL;
    std::vector<std::string> ordered;
    for (const std::string& prequery : prequeries)
        for (std::string& statement : splitSqlStatements(prequery, backslashEscapes))
            ordered.push_back(std::move(statement));
    // The last statement is held back because the limit may still change it.
    ordered.insert(ordered.end(), statements.begin(), statements.end() - 1);

    std::string last = statements.back();
    if (limit)
    {
        static constexpr std::string_view kSelect = "SELECT ";
        if (!boost::algorithm::istarts_with(last, kSelect))
            throw JsonGeneratorError(fmt::format("SELECT statements is expected but it's {}", last),
                                     static_cast<std::uint64_t>(sourceLine));
        // With limit 10, "SELECT id" becomes "SELECT TOP(10) id" on SQL Server and "SELECT id
        // LIMIT 10" elsewhere.
        if (catalogue != nullptr && catalogue->getDbmsType() == dbc::EDbmsType_MicrosoftSQL)
            last.insert(kSelect.size(), fmt::format("TOP({}) ", *limit));
        else
            last += fmt::format(" LIMIT {}", *limit);
    }
    ordered.push_back(std::move(last));
    return ordered;
}

}  // namespace json_generator
