/*
 * Each hyphen is checked against the last character already written, so "a---" becomes "a- - - "
 * with a closing space.
 */
#include "rules/definitions/XmlCommentText.h"

namespace rules
{

std::string xmlCommentText(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text)
    {
        if (c == '-' && !result.empty() && result.back() == '-')
            result += ' ';
        result += c;
    }
    if (!result.empty() && result.back() == '-')
        result += ' ';
    return result;
}

}  // namespace rules
