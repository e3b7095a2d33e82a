#include "web/grid/SqlTextSplit.h"

#include <boost/algorithm/string/trim.hpp>

namespace json_generator
{
namespace sql_text_split_detail
{

void keepTrimmed(std::vector<std::string>& statements, std::string_view candidate)
{
    std::string statement(candidate);
    boost::algorithm::trim(statement);
    if (!statement.empty())
        statements.push_back(std::move(statement));
}

}  // namespace sql_text_split_detail

std::size_t skipSqlQuoted(std::string_view text, std::size_t open, bool backslashEscapes)
{
    const char quote = text[open];
    std::size_t i = open + 1;
    while (i < text.size())
    {
        if (backslashEscapes && text[i] == '\\')
            i += 2;
        else if (text[i] != quote)
            ++i;
        else if (i + 1 < text.size() && text[i + 1] == quote)
            i += 2;
        else
            return i + 1;
    }
    return text.size();
}

std::vector<std::string> splitSqlStatements(std::string_view text)
{
    return splitSqlStatements(text, true);
}

std::vector<std::string> splitSqlStatements(std::string_view text, bool backslashEscapes)
{
    // A scan, not a pattern: one pass whatever the literals hold, and a literal that ends in an escaped
    // backslash stays whole, so no semicolon inside a quoted request value can start a statement.
    std::vector<std::string> statements;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size())
    {
        if (text[i] == '\'' || text[i] == '"')
        {
            i = skipSqlQuoted(text, i, backslashEscapes);
        }
        else if (text[i] == ';')
        {
            sql_text_split_detail::keepTrimmed(statements, text.substr(start, i - start));
            start = ++i;
        }
        else
        {
            ++i;
        }
    }
    if (start < text.size())
        sql_text_split_detail::keepTrimmed(statements, text.substr(start));
    return statements;
}

std::vector<std::string> splitOutsideBraces(std::string_view text)
{
    std::vector<std::string> pieces;
    int depth = 0;
    std::size_t pieceStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}')
            --depth;
        else if (text[i] == ',' && depth == 0)
        {
            pieces.emplace_back(text.substr(pieceStart, i - pieceStart));
            pieceStart = i + 1;
        }
    }
    pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

}  // namespace json_generator
