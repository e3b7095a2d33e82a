#pragma once

#include <span>
#include <string>
#include <string_view>

#include "web/api/FilterExpression.h"
#include "web/api/QueryParameters.h"

namespace web
{
struct HttpRequest;
}  // namespace web

namespace api_helper
{

// The filter tree (JSON) of a list's composed filter text, parsed with the given grammar after the whole
// text is upper-cased; an empty text gives an empty tree. Any refusal is ApiError 400 (index 18).
std::string translateFilter(std::string_view text, const FilterParser& parser);
// The same with plain comparisons over the list's own fields (defaults and extras, any case).
std::string translateFilter(std::string_view text, std::span<const std::string> defaultFields,
                            std::span<const std::string> extraFields);

// The grid request of the incident list: open incidents (status other than 5) matching "$filter", with the
// list's default and further fields.
std::string buildIncidentsGridRequest(const web::HttpRequest& request);

}  // namespace api_helper
