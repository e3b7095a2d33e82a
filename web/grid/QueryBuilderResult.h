#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace json_generator
{

// The statements that builders of one phase wrote, in the order they run.
struct QueryBuilderResult
{
    // Column prequeries and temporary-table scripts, each kept once, run before the statements.
    std::set<std::string> prequeries;
    std::vector<std::string> statements;
    std::int64_t sourceLine = 0;

    // The prequeries cut into statements, then the statements; with a limit the last one must be a
    // SELECT and gets the dialect's row limit. The catalogue is read only when a limit is given.
    std::vector<std::string> toStatements(const dbc::ISqlStatementsHandler* catalogue,
                                          std::optional<std::uint64_t> limit) const;

    bool operator==(const QueryBuilderResult&) const = default;
};

// The id ceiling of a paged session: rows whose main column is above it came after the session began.
struct MaxIdCondition
{
    std::int64_t maxId = 0;
    std::string column;
};

}  // namespace json_generator
