#pragma once

#include <string>
#include <string_view>

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace json_generator
{

// Replaces the dialect macros of `queries.cfg` (#TEMP.TABLE, #SESSION.TABLE, #CREATE.TEMP.TABLE...)
// from the statement catalogue, innermost first; every other macro stays for the query builder, with
// the load-time macros inside its braces replaced.
std::string expandLoadTimeMacros(std::string_view text, const dbc::ISqlStatementsHandler& catalogue);

// The session table's name and its id column in the catalogue's dialect.
std::string sessionTableName(const dbc::ISqlStatementsHandler& catalogue);
std::string sessionTableIdColumn(const dbc::ISqlStatementsHandler& catalogue);

}  // namespace json_generator
