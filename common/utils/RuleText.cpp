#include "common/utils/RuleText.h"

#include <algorithm>
#include <cwctype>
#include <locale>

#include <pugixml.hpp>

namespace utils
{

namespace
{

bool isWideSpace(char16_t c)
{
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

bool isWideBlankOrNul(char16_t c)
{
    return c == u'\0' || std::iswblank(static_cast<wint_t>(c)) != 0;
}

std::string_view trimmed(std::string_view text)
{
    const std::locale locale;
    const auto space = [&](char c) { return std::isspace(c, locale); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

void trimAttributeText(std::u16string& text)
{
    if (text.empty())
        return;
    const auto first = std::find_if_not(text.begin(), text.end(), isWideSpace);
    text.erase(text.begin(), first);
    while (!text.empty() && isWideSpace(text.back()))
        text.pop_back();
    while (!text.empty() && isWideBlankOrNul(text.back()))
        text.pop_back();
}

std::vector<std::string> splitSortedList(std::string_view text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        const std::string_view item = trimmed(text.substr(start, comma - start));
        if (!item.empty())
            items.emplace_back(item);
        start = comma + 1;
    }
    std::sort(items.begin(), items.end());
    return items;
}

std::vector<std::string> splitSortedList(const pugi::xml_node& element)
{
    return splitSortedList(std::string_view(element.text().get()));
}

}  // namespace utils
