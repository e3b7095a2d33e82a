#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "web/api/QueryParameters.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"

namespace filter_parsers
{
class Filter;
}  // namespace filter_parsers

namespace web
{

// What the deep-link handlers share: reading the link's query, turning its "$filter" into the console's
// filter form, and the redirect.

// The route argument QUERY parsed; a link without a query has no parameters.
api_helper::QueryParameters readDeepLinkQuery(const HttpRequest& request);

// The "$filter" text with the ASCII letters a to z in upper case, as the filter grammars read it;
// nothing when the link has no filter or an empty one.
std::optional<std::string> upperCaseFilter(const api_helper::QueryParameters& parameters);

// 302 to the link, with an empty body.
HttpReply deepLinkRedirect(std::string location);

// 302 to one of the console's list pages: the link's "$filter" (upper-cased) in the console's filter form as
// parse reads it, with the link's one-time token and locale. ApiError 400 (FilterInvalid) for a filter the
// grammar refuses.
HttpReply listPageRedirect(std::string_view baseUrl, std::string_view page,
                           const api_helper::QueryParameters& parameters,
                           const std::function<std::unique_ptr<filter_parsers::Filter>(std::string_view)>& parse);

// A decimal id of the route: digits with an optional sign and nothing else, within 32 bits.
std::optional<std::int32_t> parseDecimalId32(std::string_view text);

}  // namespace web
