/*
 * Prepares text and times for log lines: line breaks are replaced by visible two-character
 * escapes, and times are formatted locally.
 */
#include "events/reporters/LogLineText.h"

#include <ctime>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace reporters
{

std::string escapeLineBreaks(std::string_view text)
{
    // Text without line breaks, the common case, is copied unchanged.
    if (text.find_first_of("\r\n") == std::string_view::npos)
        return std::string(text);
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (const char c : text)
    {
        if (c == '\r')
            escaped += "\\r";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

std::string localTimeText(std::int64_t secondsSince1970)
{
    try
    {
        return fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::localtime(static_cast<std::time_t>(secondsSince1970)));
    }
    catch (const fmt::format_error&)
    {
        return std::to_string(secondsSince1970);
    }
}

}  // namespace reporters
