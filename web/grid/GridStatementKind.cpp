/*
 * Sorts an SQL statement into command, update or query by its opening keyword. Only a statement
 * that starts with WITH needs a closer look, because the keyword that decides comes later; a small
 * scanner then searches the text for a writing keyword while stepping over quotes and comments.
 */
#include "web/grid/GridStatementKind.h"

#include <array>
#include <cctype>

namespace json_generator
{

namespace grid_statement_kind_detail
{

// The prefix must be given in upper case, since only the text is converted. The cast matters
// because toupper is undefined for negative char values.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) noexcept
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
    {
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

// Decides where words end, so update_time or @update is read as one word and not as a keyword.
bool isWordCharacter(char c) noexcept
{
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of multi-byte UTF-8 characters belong to identifiers too.
    return std::isalnum(byte) || c == '_' || c == '$' || c == '@' || c == '#' || byte >= 0x80;
}

// The end of a quoted run that starts at `begin` (on the opening quote). A doubled closing quote stands for
// itself; in string literals a backslash escapes the next character as MySQL reads them.
std::size_t skipQuoted(std::string_view text, std::size_t begin, char close, bool backslashEscapes) noexcept
{
    std::size_t i = begin + 1;
    while (i < text.size())
    {
        if (backslashEscapes && text[i] == '\\')
        {
            // This may step past the end after a final backslash; the loop condition then stops,
            // and the text's size is returned.
            i += 2;
            continue;
        }
        if (text[i] == close)
        {
            if (i + 1 < text.size() && text[i + 1] == close)
            {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // An unclosed quote takes in the rest of the text.
    return text.size();
}

// Each branch moves i forward, so the scan always ends.
bool writesData(std::string_view text) noexcept
{
    static constexpr std::array<std::string_view, 3> kWriting = {"INSERT", "UPDATE", "DELETE"};
    std::size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '\'' || c == '"')
            i = skipQuoted(text, i, c, true);
        else if (c == '`')
            i = skipQuoted(text, i, '`', false);
        else if (c == '[')
            i = skipQuoted(text, i, ']', false);
        else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-')
        {
            const auto end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        }
        else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*')
        {
            const auto end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
        }
        else if (isWordCharacter(c))
        {
            const std::size_t begin = i;
            while (i < text.size() && isWordCharacter(text[i]))
                ++i;
            const std::string_view word = text.substr(begin, i - begin);
            for (std::string_view keyword : kWriting)
            {
                // Equal length turns the prefix test into a whole-word match: UPDATED does not
                // count.
                if (word.size() == keyword.size() && startsWithIgnoringCase(word, keyword))
                    return true;
            }
        }
        else
            ++i;
    }
    return false;
}

}  // namespace grid_statement_kind_detail

// Prefixes are compared from the very first character and include a space, so IFNULL is not taken
// for IF.
GridStatementKind classifyGridStatement(std::string_view text)
{
    using grid_statement_kind_detail::startsWithIgnoringCase;
    for (std::string_view prefix : {"CREATE ", "DROP ", "TRUNCATE ", "IF "})
    {
        if (startsWithIgnoringCase(text, prefix))
            return GridStatementKind::Command;
    }
    for (std::string_view prefix : {"INSERT ", "UPDATE "})
    {
        if (startsWithIgnoringCase(text, prefix))
            return GridStatementKind::Update;
    }
    // "WITH x AS (SELECT 1) DELETE FROM t" is an update, while the same start followed by "SELECT
    // 'delete'" stays a query.
    if (startsWithIgnoringCase(text, "WITH ") && grid_statement_kind_detail::writesData(text))
        return GridStatementKind::Update;
    return GridStatementKind::Query;
}

}  // namespace json_generator
