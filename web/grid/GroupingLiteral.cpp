#include "web/grid/GroupingLiteral.h"

#include <cstddef>
#include <optional>
#include <string>

#include "common/json/JsonParserError.h"
#include "db/Connection.h"

namespace json_generator
{
namespace grouping_literal_detail
{

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isDecimalNumber(const std::string& text) noexcept
{
    std::size_t at = text.size() > 0 && text[0] == '-' ? 1 : 0;
    const std::size_t integerStart = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    if (at == integerStart)
        return false;
    if (at == text.size())
        return true;
    if (text[at] != '.')
        return false;
    const std::size_t fractionStart = ++at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at != fractionStart && at == text.size();
}

// The content of '...' with every inner quote doubled; nothing when the text is not exactly that.
std::optional<std::string> quotedText(const std::string& text)
{
    if (text.size() < 2 || text.front() != '\'' || text.back() != '\'')
        return std::nullopt;
    std::string content;
    content.reserve(text.size() - 2);
    for (std::size_t at = 1; at + 1 < text.size(); ++at)
    {
        if (text[at] == '\'')
        {
            if (at + 2 >= text.size() || text[at + 1] != '\'')
                return std::nullopt;
            ++at;
        }
        content.push_back(text[at]);
    }
    return content;
}

}  // namespace grouping_literal_detail

std::string groupingLiteral(const std::string& value, dbc::Connection& connection)
{
    if (grouping_literal_detail::isDecimalNumber(value))
        return value;
    if (std::optional<std::string> content = grouping_literal_detail::quotedText(value))
        return connection.quoteString(*content, '\'');
    throw utils::JsonParserError(0,
                                 "The groupValue of the grouping must be one SQL literal: a decimal number or a text "
                                 "in single quotes with its inner quotes doubled!");
}

}  // namespace json_generator
