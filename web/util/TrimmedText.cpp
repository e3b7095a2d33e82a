/*
 * Narrows the view to its first and last non-blank bytes without copying; blank or empty text
 * gives an empty view.
 */
#include "web/util/TrimmedText.h"

namespace web
{

std::string_view trimmedText(std::string_view text) noexcept
{
    constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

}  // namespace web
