/*
 * Escapes text for LIKE in one pass: "50%_a@" becomes "50@%@_a@@", and empty text stays empty.
 */
#include "db/statements/LikePattern.h"

namespace dbc
{

std::string escapeLikePattern(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text)
    {
        if (c == '%' || c == '@' || c == '[' || c == '_')
            escaped += '@';
        escaped += c;
    }
    return escaped;
}

}  // namespace dbc
