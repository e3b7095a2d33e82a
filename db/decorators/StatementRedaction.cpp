/*
 * Decides by keywords whether a statement's text may name a secret, and masks its quoted literals
 * for logging.
 */
#include "db/decorators/StatementRedaction.h"

#include <boost/regex.hpp>

namespace dbc
{

bool carriesSecrets(std::string_view sql)
{
    // Compiled once, on the first call. The search is case-insensitive and matches inside longer
    // words, so a column such as user_token counts.
    static const boost::regex pattern(
        R"(password|passwd|pwd|secret|token|credential|api_?key|private_?key|identified\s+(?:by|with|via))",
        boost::regex::perl | boost::regex::icase);
    return boost::regex_search(sql.begin(), sql.end(), pattern);
}

std::string redactLiterals(std::string_view sql)
{
    std::string out;
    out.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size())
    {
        const char c = sql[i];
        if (c != '\'' && c != '"')
        {
            out += c;
            ++i;
            continue;
        }
        // Skip to the closing quote; a doubled quote or a backslash escape stays inside the literal.
        std::size_t j = i + 1;
        // For 'it''s' the doubled quote is stepped over as a pair, and the result is a single
        // '***'.
        while (j < sql.size())
        {
            if (sql[j] == '\\' && j + 1 < sql.size())
                j += 2;
            else if (sql[j] == c && j + 1 < sql.size() && sql[j + 1] == c)
                j += 2;
            else if (sql[j] == c)
                break;
            else
                ++j;
        }
        out += c;
        out += kRedactedValue;
        out += c;
        // With no closing quote, j stops at the end of the text, so the rest is masked and the
        // outer loop ends.
        i = j + 1;
    }
    return out;
}

}  // namespace dbc
