/*
 * Turns a console deep link into a 302 redirect: the query is parsed, its filter is upper-cased
 * and rewritten as JSON by a grammar the caller supplies, and the result joins the token and
 * locale in the page link. Separately, it reads route ids strictly. The functions keep no state
 * between calls.
 */
#include "web/handlers/DeepLinkSupport.h"

#include <array>
#include <charconv>
#include <utility>

#include "common/filters/Filter.h"
#include "common/filters/FilterSyntaxError.h"
#include "web/api/ApiError.h"
#include "web/handlers/ConsoleLinks.h"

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
    // Quoted values change too: "name eq 'abc'" becomes "NAME EQ 'ABC'". Bytes outside a to z,
    // such as those of UTF-8 letters, stay as they are, whatever the locale.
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

HttpReply listPageRedirect(std::string_view baseUrl, std::string_view page,
                           const api_helper::QueryParameters& parameters,
                           const std::function<std::unique_ptr<filter_parsers::Filter>(std::string_view)>& parse)
{
    std::optional<std::string> filters;
    if (const auto filter = upperCaseFilter(parameters))
    {
        try
        {
            std::string json;
            // The result is dereferenced unchecked, so parse must return a filter or throw.
            // Exceptions other than FilterSyntaxError pass through to the caller.
            parse(*filter)->appendJson(json);
            filters = std::move(json);
        }
        catch (const filter_parsers::FilterSyntaxError&)
        {
            throw api_helper::ApiError(400, api_helper::api_message::FilterInvalid);
        }
    }
    const std::array<NamedQueryParameter, 3> query{NamedQueryParameter{"filters", filters},
                                                   NamedQueryParameter{"ott", parameters.ott},
                                                   NamedQueryParameter{"locale", parameters.locale}};
    return deepLinkRedirect(buildConsolePageLink(baseUrl, {page}, query));
}

std::optional<std::int32_t> parseDecimalId32(std::string_view text)
{
    // std::from_chars accepts a minus but no plus, so the plus is dropped first. Without the
    // second check "+-5" would be read as -5.
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12a" fails because end stops at the a, "2147483648" because it overflows; "-7" gives -7.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace web
