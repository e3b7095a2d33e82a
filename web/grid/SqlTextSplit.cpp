/*
 * Cuts texts into pieces without breaking nested parts. splitSqlStatements lets a regular
 * expression find each statement, while splitOutsideBraces scans once and counts brace depth.
 * Neither keeps state between calls, apart from the pattern, which is compiled on first use.
 */
#include "web/grid/SqlTextSplit.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/regex.hpp>

namespace json_generator
{
namespace sql_text_split_detail
{

// A statement is a run of plain characters and quoted texts; the semicolons between runs, and a
// quote nothing can close, belong to no statement.
const boost::regex& statementPattern()
{
    static const boost::regex pattern(R"((?:[^;'"]+|'(?:[^']|\\.|'')*[^\\]'|''|"(?:[^']|\\.)*[^\\]"|"")+)",
                                      boost::regex::perl);
    return pattern;
}

}  // namespace sql_text_split_detail

std::vector<std::string> splitSqlStatements(std::string_view text)
{
    std::vector<std::string> statements;
    if (text.empty())
        return statements;
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (boost::cregex_iterator match(begin, end, sql_text_split_detail::statementPattern()), last; match != last;
         ++match)
    {
        // For "SELECT ';'; ;SELECT 2" the matches are "SELECT ';'", a blank and "SELECT 2"; the
        // blank trims to nothing and is dropped.
        std::string statement = match->str();
        boost::algorithm::trim(statement);
        if (!statement.empty())
            statements.push_back(std::move(statement));
    }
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
            // Only a comma at depth 0 cuts: "a,{b,c},d" gives "a", "{b,c}" and "d".
            pieces.emplace_back(text.substr(pieceStart, i - pieceStart));
            pieceStart = i + 1;
        }
    }
    // The rest is added even when empty, so "a," gives "a" and an empty piece.
    pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

}  // namespace json_generator
