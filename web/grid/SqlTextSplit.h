#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace json_generator
{

// The statements of an SQL text, cut at the semicolons outside string literals, each trimmed; empty
// ones are left out.
std::vector<std::string> splitSqlStatements(std::string_view text);

// The pieces of a pattern argument between the commas outside nested braces, untrimmed; an empty text
// is one empty piece.
std::vector<std::string> splitOutsideBraces(std::string_view text);

}  // namespace json_generator
