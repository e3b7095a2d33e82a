#include "web/grid/LoadTimeMacros.h"

#include <iterator>

#include <boost/algorithm/string/trim.hpp>
#include <fmt/format.h>

#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlMacros.h"
#include "db/statements/SqlStatementId.h"
#include "web/grid/JsonGeneratorError.h"

namespace json_generator
{
namespace load_time_macros_detail
{

const char* const kSessionTableBaseName = "session_temp_table";

std::string formatOne(const std::string& format, const std::string& argument)
{
    return fmt::format(fmt::runtime(format), argument);
}

// #CREATE.TEMP.TABLE{name, columns}: drops and creates a temporary table, two statements the builder splits
// at the semicolons later. The column list is taken as written.
std::string createTempTable(const std::string&, const std::string& argument,
                            const dbc::ISqlStatementsHandler& catalogue)
{
    const auto comma = argument.find(',');
    if (comma == std::string::npos)
        throw JsonGeneratorError("Missing parameter in #CREATE.TEMP.TABLE");
    const std::string table = formatOne(catalogue.getStatement(dbc::sqlStatement<"TEMP_TABLE">()).text,
                                        boost::algorithm::trim_copy(argument.substr(0, comma)));
    const std::string columns = argument.substr(comma + 1);
    std::string script = formatOne(catalogue.getStatement(dbc::sqlStatement<"DROP_TEMPORARY_TABLE">()).text, table);
    script += ';';
    script += fmt::format(fmt::runtime(catalogue.getStatement(dbc::sqlStatement<"CREATE_TEMPORARY_TABLE">()).text),
                          table, columns);
    script += ';';
    return script;
}

std::string sessionTable(const std::string&, const std::string&, const dbc::ISqlStatementsHandler& catalogue)
{
    return sessionTableName(catalogue);
}

std::string sessionTableId(const std::string&, const std::string&, const dbc::ISqlStatementsHandler& catalogue)
{
    return sessionTableIdColumn(catalogue);
}

// Sorted by name; every other macro is left to the query builder.
const dbc::SqlMacro kLoadTimeMacros[] = {
    {"CHECKSUM", dbc::macros::fragment},
    {"CREATE.TEMP.TABLE", createTempTable},
    {"DATE.ISO", dbc::macros::formattedFragment},
    {"DEFAULT.COLLATION", dbc::macros::formattedFragment},
    {"FUNCTION.CALL", dbc::macros::formattedFragment},
    {"GROUP.CONCAT", dbc::macros::groupConcat},
    {"HEX", dbc::macros::hex},
    {"LENGTH", dbc::macros::formattedFragment},
    {"LIMIT", dbc::macros::limit},
    {"SESSION.TABLE", sessionTable},
    {"SESSION.TABLE.ID", sessionTableId},
    {"TEMP.TABLE", dbc::macros::formattedFragment},
    {"UNICODE.VARCHAR", dbc::macros::formattedFragment},
};

const dbc::SqlMacroTable& loadTimeMacroTable() noexcept
{
    static const dbc::SqlMacroTable table{std::begin(kLoadTimeMacros), std::end(kLoadTimeMacros)};
    return table;
}

}  // namespace load_time_macros_detail

std::string expandLoadTimeMacros(std::string_view text, const dbc::ISqlStatementsHandler& catalogue)
{
    // The catalogue's scanner reads the same macro syntax (balanced braces, innermost first, unknown names
    // kept with their braces expanded); only the table differs.
    return dbc::expandSqlMacros(text, catalogue, load_time_macros_detail::loadTimeMacroTable());
}

std::string sessionTableName(const dbc::ISqlStatementsHandler& catalogue)
{
    return load_time_macros_detail::formatOne(catalogue.getStatement(dbc::sqlStatement<"TEMP_TABLE">()).text,
                                              load_time_macros_detail::kSessionTableBaseName);
}

std::string sessionTableIdColumn(const dbc::ISqlStatementsHandler& catalogue)
{
    return fmt::format("{}.id", sessionTableName(catalogue));
}

}  // namespace json_generator
