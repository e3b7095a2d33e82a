#include "web/http/HttpRequest.h"

#include <charconv>
#include <limits>

#include <boost/algorithm/string/predicate.hpp>

#include "common/utils/UuidText.h"

namespace web
{

namespace
{

const HttpRequest::NameValue* findByName(const std::vector<HttpRequest::NameValue>& list, std::string_view name)
{
    for (const auto& entry : list)
        if (boost::algorithm::iequals(entry.first, name))
            return &entry;
    return nullptr;
}

template <typename Int>
bool parseSignedDecimal(std::string_view text, Int& out)
{
    if (text.empty())
        return false;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-')
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    // Magnitude first, unsigned, so that the most negative value is accepted and "+-1" is not.
    using Unsigned = std::make_unsigned_t<Int>;
    Unsigned magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    const Unsigned limit = static_cast<Unsigned>(std::numeric_limits<Int>::max()) + (negative ? 1u : 0u);
    if (magnitude > limit)
        return false;
    out = negative ? static_cast<Int>(Unsigned(0) - magnitude) : static_cast<Int>(magnitude);
    return true;
}

}  // namespace

bool HttpRequest::getParameter(std::string& value, std::string_view name) const
{
    const NameValue* found = findByName(arguments, name);
    if (!found)
        found = findByName(headers, name);
    if (!found)
        return false;
    value = found->second;
    return true;
}

std::vector<std::string> HttpRequest::getHeaderValues(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& [headerName, headerValue] : headers)
        if (boost::algorithm::iequals(headerName, name))
            values.push_back(headerValue);
    return values;
}

const std::string* HttpRequest::findHeader(std::string_view name) const
{
    const NameValue* found = findByName(headers, name);
    return found ? &found->second : nullptr;
}

bool HttpRequest::getUuidArgument(boost::uuids::uuid& value, std::string_view name) const
{
    std::string text;
    if (!getParameter(text, name))
        return false;
    std::optional<boost::uuids::uuid> parsed = utils::tryParseUuid(text, true);
    if (!parsed)
        return false;
    value = *parsed;
    return !parsed->is_nil();
}

bool HttpRequest::getUriArgument(std::int32_t& value, std::string_view name) const
{
    std::string text;
    return getParameter(text, name) && parseSignedDecimal(text, value);
}

bool HttpRequest::getUriArgumentInt64(std::int64_t& value, std::string_view name) const
{
    std::string text;
    return getParameter(text, name) && parseSignedDecimal(text, value);
}

}  // namespace web
