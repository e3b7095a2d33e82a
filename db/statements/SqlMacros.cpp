/*
 * Rewrites "#NAME{argument}" macros in statement texts into the SQL of the running dialect.
 * expandSqlMacros scans the text from left to right, expands the argument by recursion, looks the
 * name up in the macro table and hands key and argument to the function found there. Some
 * functions build the SQL themselves from the DBMS type; the others read a fragment from the
 * catalogue, which therefore has to be loaded before any text that uses it. Malformed arguments
 * and unknown fragment names throw and so end the expansion.
 */
#include "db/statements/SqlMacros.h"

#include <cstdlib>
#include <stdexcept>

#include <boost/regex.hpp>
#include <fmt/format.h>

#include "common/json/JsonError.h"
#include "db/statements/ESqlStatement.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace dbc
{
namespace
{

// A name that is unlisted or outside the catalogue's range throws. A listed entry that is not
// loaded yet raises no error here: its text is still what the catalogue holds at that moment. The
// reference points into the catalogue, so callers copy or format it at once.
const std::string& fragmentText(const std::string& key, const ISqlStatementsHandler& catalogue)
{
    const auto id = findSqlStatement(key);
    if (!id || !isCatalogueStatement(static_cast<std::int32_t>(*id)))
        throw std::invalid_argument("Unknown sql statement name to map an ESqlStatement value");
    return catalogue.getStatement(*id).text;
}

// The format comes from the catalogue, so it is checked at run time only: a placeholder beyond the
// two values throws fmt::format_error.
std::string formatText(const std::string& format, const std::string& first, const std::string& second)
{
    return fmt::format(fmt::runtime(format), first, second);
}

bool isMacroNameStart(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || c == '_';
}

// The dot belongs to the name, so a macro directly followed by "." is looked up with that dot and
// not found. A lower-case letter ends the name.
bool isMacroNameChar(char c) noexcept
{
    return isMacroNameStart(c) || (c >= '0' && c <= '9') || c == '.';
}

// The end (one past the closing brace) of a balanced brace group opening at `open`, or npos.
std::size_t balancedEnd(std::string_view text, std::size_t open) noexcept
{
    // Counts every brace, those within SQL string literals included, so a lone brace in a literal
    // shifts the end of the group.
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i)
    {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0)
            return i + 1;
    }
    return std::string_view::npos;
}

// Macro names use dots where the statement list uses underscores: "DATE.ISO" becomes "DATE_ISO",
// the key fragmentText looks up.
std::string keyOf(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        if (c == '.')
            c = '_';
    return key;
}

// DATE.ADD, GROUP.CONCAT, HEX and UPDATE.JOIN produce their SQL in code; the others need a
// catalogue entry named by their key. Names are compared whole, so the order of the rows does not
// matter.
const SqlMacro kCatalogueMacros[] = {
    {"CHECKSUM", macros::fragment},
    {"DATE.ADD", macros::dateAdd},
    {"DATE.ISO", macros::formattedFragment},
    {"DATETIME.TYPE", macros::fragment},
    {"DEFAULT.COLLATION", macros::formattedFragment},
    {"FIND.MODULE.BY.HASHES", macros::formattedFragment},
    {"FUNCTION.CALL", macros::formattedFragment},
    {"GROUP.CONCAT", macros::groupConcat},
    {"HEX", macros::hex},
    {"IIF", macros::fragment},
    {"INSERT.IGNORE", macros::fragment},
    {"LIMIT", macros::limit},
    {"LOCATE", macros::fragment},
    {"MAX.EXECUTION.TIME.HINT", macros::formattedFragment},
    {"PROCEDURE.CALL", macros::procedureCall},
    {"SIGNED", macros::fragment},
    {"TEMP.TABLE", macros::formattedFragment},
    {"TRY.CAST", macros::fragment},
    {"UNICODE.VARCHAR", macros::formattedFragment},
    {"UNSIGNED", macros::fragment},
    {"UPDATE.JOIN", macros::updateJoin},
    {"UTC.TIMESTAMP", macros::fragment},
    // CURRENT.RULES.VERSION is not a macro: no statement carries that name, so any text using it could
    // never load.
};

}  // namespace

SqlMacroFunction SqlMacroTable::find(std::string_view name) const noexcept
{
    for (const SqlMacro* m = begin; m != end; ++m)
        if (m->name == name)
            return m->expand;
    return nullptr;
}

const SqlMacroTable& catalogueMacros() noexcept
{
    static const SqlMacroTable table{std::begin(kCatalogueMacros), std::end(kCatalogueMacros)};
    return table;
}

std::string expandSqlMacros(std::string_view text, const ISqlStatementsHandler& catalogue, const SqlMacroTable& table)
{
    std::string out;
    out.reserve(text.size());
    // Text before `copied` is already in `out`; `pos` is where the search for the next "#" goes
    // on.
    std::size_t copied = 0;
    std::size_t pos = 0;
    while ((pos = text.find('#', pos)) != std::string_view::npos)
    {
        // A "#" without a capital or "_" after it is ordinary text, such as a temporary table
        // "#tmp", and is copied with the text around it.
        if (pos + 1 >= text.size() || !isMacroNameStart(text[pos + 1]))
        {
            ++pos;
            continue;
        }
        std::size_t nameEnd = pos + 2;
        while (nameEnd < text.size() && isMacroNameChar(text[nameEnd]))
            ++nameEnd;
        const std::string_view name = text.substr(pos + 1, nameEnd - pos - 1);
        std::size_t end = nameEnd;
        bool hasBraces = false;
        if (nameEnd < text.size() && text[nameEnd] == '{')
        {
            // A group that never closes is not an argument: the macro is expanded with an empty
            // one and the brace stays in the text.
            const std::size_t close = balancedEnd(text, nameEnd);
            if (close != std::string_view::npos)
            {
                hasBraces = true;
                end = close;
            }
        }
        out.append(text.substr(copied, pos - copied));
        // The 2 takes off both braces. In "#HEX{a,4}" nameEnd is 4 and end is 9, so the argument
        // is the 3 characters from 5: "a,4".
        const std::string_view argument = hasBraces ? text.substr(nameEnd + 1, end - nameEnd - 2) : std::string_view();
        if (SqlMacroFunction expand = table.find(name))
            out += expand(keyOf(name), expandSqlMacros(argument, catalogue, table), catalogue);
        else if (hasBraces)
        {
            out.push_back('#');
            out.append(name);
            // The braces are passed along with their content, so they survive in the output.
            out += expandSqlMacros(text.substr(nameEnd, end - nameEnd), catalogue, table);
        }
        else
            out.append(text.substr(pos, end - pos));
        // The search resumes behind the whole macro; replacement text is not scanned again, so a
        // fragment must already be expanded when it is stored.
        copied = pos = end;
    }
    out.append(text.substr(copied));
    return out;
}

namespace macros
{

std::string fragment(const std::string& key, const std::string&, const ISqlStatementsHandler& catalogue)
{
    return fragmentText(key, catalogue);
}

// The stored text is a format string here: "{}" takes the argument, and a literal brace has to be
// doubled.
std::string formattedFragment(const std::string& key, const std::string& argument,
                              const ISqlStatementsHandler& catalogue)
{
    return fmt::format(fmt::runtime(fragmentText(key, catalogue)), argument);
}

std::string limit(const std::string&, const std::string& argument, const ISqlStatementsHandler& catalogue)
{
    // "10,5" gives offset "10" and count "5"; "5" alone gives offset "0". The first comma splits,
    // so an offset expression cannot contain one.
    const auto comma = argument.find(',');
    const std::string offset = comma == std::string::npos ? std::string("0") : argument.substr(0, comma);
    const std::string count = comma == std::string::npos ? argument : argument.substr(comma + 1);
    return formatText(catalogue.getStatement(dbc::sqlStatement<"LIMIT">()).text, offset, count);
}

std::string procedureCall(const std::string&, const std::string& argument, const ISqlStatementsHandler& catalogue)
{
    // Only the first comma splits: "p,1,2" gives the name "p" and the arguments "1,2", while "p"
    // alone gives empty arguments.
    const auto comma = argument.find(',');
    const std::string name = argument.substr(0, comma);
    const std::string arguments = comma == std::string::npos ? std::string() : argument.substr(comma + 1);
    return formatText(catalogue.getStatement(dbc::sqlStatement<"PROCEDURE_CALL">()).text, name, arguments);
}

std::string hex(const std::string&, const std::string& argument, const ISqlStatementsHandler& catalogue)
{
    const auto comma = argument.find(',');
    const std::string expression = argument.substr(0, comma);
    // The length is in bytes and each byte takes two hex digits: "a,4" becomes
    // CONVERT(NVARCHAR(8), a, 2), where style 2 omits the "0x". Without a length it is 20 bytes,
    // 40 digits. The HEX branch ignores the length.
    const int length = comma == std::string::npos ? 20 : std::atoi(argument.c_str() + comma + 1);
    if (catalogue.getDbmsType() == EDbmsType_MicrosoftSQL)
        return fmt::format("CONVERT(NVARCHAR({}), {}, 2)", 2 * length, expression);
    return fmt::format("HEX({})", expression);
}

std::string groupConcat(const std::string&, const std::string& argument, const ISqlStatementsHandler& catalogue)
{
    static const boost::regex pattern(R"(\s*(.*)\s+ORDER BY\s+(.*)\s+SEPARATOR\s+(.*))", boost::regex::perl);
    boost::smatch match;
    // Matched for every dialect, so a bad argument fails on each of them, although only the
    // STRING_AGG form uses the captured parts. The cast to NVARCHAR(MAX) lifts STRING_AGG's
    // 8000-byte limit on the result.
    if (!boost::regex_match(argument, match, pattern))
        throw utils::JsonError(fmt::format("Invalid #GROUP.CONCAT syntax ({})", argument));
    if (catalogue.getDbmsType() == EDbmsType_MicrosoftSQL)
        return fmt::format("STRING_AGG(CAST({} AS NVARCHAR(MAX)), {}) WITHIN GROUP(ORDER BY {})", match.str(1),
                           match.str(3), match.str(2));
    return fmt::format("GROUP_CONCAT({})", argument);
}

std::string updateJoin(const std::string&, const std::string& argument, const ISqlStatementsHandler& catalogue)
{
    // Expects "table alias, join clause, assignments" with the alias optional. The join clause
    // ends at its first comma, so it cannot contain one; the assignments can. The lookahead
    // refuses assignments that begin with SET, because both templates write that word themselves.
    static const boost::regex pattern(R"(\s*(\S+)(?:\s+(\S+))?\s*,\s*((?:\S+\s+)?join[^,]+),(?!\s*set\s)(.+))",
                                      boost::regex::perl | boost::regex::icase);
    boost::smatch match;
    if (!boost::regex_match(argument, match, pattern))
        throw utils::JsonError(fmt::format("Invalid #UPDATE.JOIN syntax ({})", argument));
    const std::string table = match.str(1);
    const std::string alias = match[2].matched ? match.str(2) : std::string();
    // "t a, JOIN u ON u.id=a.id, a.x=1" becomes UPDATE a SET a.x=1 FROM t a JOIN u ON u.id=a.id
    // here, and UPDATE t a JOIN u ON u.id=a.id SET a.x=1 below.
    if (catalogue.getDbmsType() == EDbmsType_MicrosoftSQL)
        return fmt::format("UPDATE {} SET {} FROM {} {} {}", alias.empty() ? table : alias, match.str(4), table, alias,
                           match.str(3));
    return fmt::format("UPDATE {} {} {} SET {}", table, alias, match.str(3), match.str(4));
}

std::string dateAdd(const std::string&, const std::string& argument, const ISqlStatementsHandler& catalogue)
{
    // Date, amount and unit, none with white space inside: "d, 5, DAY" becomes DATEADD(DAY, 5, d)
    // or DATE_ADD(d, INTERVAL 5 DAY).
    static const boost::regex pattern(R"(\s*(\S+)\s*,\s*(\S+)\s*,\s*(\S+)\s*)", boost::regex::perl);
    boost::smatch match;
    if (!boost::regex_match(argument, match, pattern))
        throw utils::JsonError(fmt::format("Invalid #DATE.ADD syntax ({})", argument));
    if (catalogue.getDbmsType() == EDbmsType_MicrosoftSQL)
        return fmt::format("DATEADD({}, {}, {})", match.str(3), match.str(2), match.str(1));
    return fmt::format("DATE_ADD({}, INTERVAL {} {})", match.str(1), match.str(2), match.str(3));
}

}  // namespace macros

}  // namespace dbc
