#include "web/handlers/DeepLinkSupport.h"

#include <charconv>
#include <utility>

namespace web
{

api_helper::QueryParameters readDeepLinkQuery(const HttpRequest& request)
{
    std::string query;
    request.getParameter(query, "QUERY");
    return api_helper::parseQueryParameters(query);
}

std::optional<std::string> upperCaseFilter(const api_helper::QueryParameters& parameters)
{
    if (!parameters.filter || parameters.filter->empty())
        return std::nullopt;
    std::string upper = *parameters.filter;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

HttpReply deepLinkRedirect(std::string location)
{
    HttpReply reply(302, std::string());
    reply.addHeader("Location", std::move(location));
    return reply;
}

std::optional<std::int32_t> parseDecimalId32(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace web
