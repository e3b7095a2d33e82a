/*
 * Converts between the text and the value of an object named by one UUID or by a qualified pair.
 * The narrow and wide overloads share one template, and the non-throwing variant wraps the
 * throwing one, so all of them accept the same forms.
 */
#include "web/handlers/CompositeUuid.h"

#include <stdexcept>

#include "common/utils/UuidText.h"
#include "web/http/HttpError.h"

namespace web::composite_uuid_detail
{

template <typename Char>
CompositeUuid parse(std::basic_string_view<Char> text)
{
    constexpr Char dash = static_cast<Char>('-');
    CompositeUuid result;
    std::size_t separator = std::basic_string_view<Char>::npos;
    // The bound i + 1 < size() keeps the look-ahead inside the text and, unlike size() - 1, does
    // not wrap for an empty one. The single dashes inside a UUID never match.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == dash && text[i + 1] == dash)
        {
            separator = i;
            break;
        }
    if (separator == std::basic_string_view<Char>::npos)
    {
        result.main = utils::parseUuid(text);
    }
    else
    {
        result.second = utils::parseUuid(text.substr(0, separator));
        result.main = utils::parseUuid(text.substr(separator + 2));
    }
    // Only the main part is tested: a nil second UUID is accepted and kept.
    if (result.main.is_nil())
        throw HttpError(400);
    return result;
}

}  // namespace web::composite_uuid_detail

namespace web
{

CompositeUuid parseCompositeUuid(std::string_view text)
{
    return composite_uuid_detail::parse(text);
}

CompositeUuid parseCompositeUuid(std::u16string_view text)
{
    return composite_uuid_detail::parse(text);
}

std::optional<CompositeUuid> tryParseCompositeUuid(std::u16string_view text)
{
    try
    {
        return parseCompositeUuid(text);
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt;
    }
}

std::string formatCompositeUuid(const CompositeUuid& value)
{
    if (value.second)
        return utils::toUuidString(*value.second) + "--" + utils::toUuidString(value.main);
    return utils::toUuidString(value.main);
}

}  // namespace web
