#pragma once

#include <string_view>

namespace json_generator
{

// How the grid engine runs one statement text.
enum class GridStatementKind
{
    // CREATE, DROP, TRUNCATE, IF: run for its success alone.
    Command,
    // INSERT, UPDATE, and a WITH statement that writes: run for its affected-row count.
    Update,
    // Anything else: run for its result set.
    Query,
};

// Decides by the text's first word (no leading blanks skipped). A WITH statement writes only when INSERT,
// UPDATE or DELETE stands in it as a keyword of its own: a column such as last_updated, a string literal,
// a quoted identifier or a comment that merely contains the word does not make it an update.
GridStatementKind classifyGridStatement(std::string_view text);

}  // namespace json_generator
