#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace json_generator
{

// The statements of an SQL text, cut at the semicolons outside string literals, each trimmed; empty
// ones are left out. Literals are MySQL's: a backslash escapes the character after it.
std::vector<std::string> splitSqlStatements(std::string_view text);
// The same for either dialect: SQL Server's literals have no escape character.
std::vector<std::string> splitSqlStatements(std::string_view text, bool backslashEscapes);

// The position after the quoted text (' or ") that opens at `open`, or the end of the text when nothing
// closes it. A doubled quote stands for the quote itself.
std::size_t skipSqlQuoted(std::string_view text, std::size_t open, bool backslashEscapes);

// The pieces of a pattern argument between the commas outside nested braces, untrimmed; an empty text
// is one empty piece.
std::vector<std::string> splitOutsideBraces(std::string_view text);

}  // namespace json_generator
