#include "web/publicapi/PublicGridRequest.h"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "common/filters/Filter.h"
#include "common/filters/FilterParsers.h"
#include "web/api/RequestTemplates.h"
#include "web/grid/FilterLeafValidation.h"
#include "web/http/HttpRequest.h"

namespace api_helper
{
namespace
{

const std::array<std::string, 10> kIncidentFields{"id",         "name",        "description", "severity",
                                                  "status",     "createTime",  "triageTime",  "closureTime",
                                                  "authorName", "assigneeName"};
const std::array<std::string, 7> kIncidentExtraFields{
    "devices", "detectionsCount", "mitreTechniques", "timeToCreate", "type", "recommendedActions", "statusReason"};

}  // namespace

std::string translateFilter(std::string_view text, const FilterParser& parser)
{
    if (text.empty())
        return {};
    std::string json;
    parseFilterWith(text, parser)->appendJson(json);
    return json;
}

std::string translateFilter(std::string_view text, std::span<const std::string> defaultFields,
                            std::span<const std::string> extraFields)
{
    std::vector<std::string> upper;
    for (const std::string& field : defaultFields)
        upper.push_back(json_generator::upperAscii(field));
    for (const std::string& field : extraFields)
        upper.push_back(json_generator::upperAscii(field));
    const std::vector<std::string_view> fields(upper.begin(), upper.end());
    return filterToJson(text, fields);
}

std::string buildIncidentsGridRequest(const web::HttpRequest& request)
{
    std::string query;
    request.getParameter(query, "QUERY");
    const QueryParameters parameters = parseQueryParameters(query);
    const std::string text =
        parameters.filter ? fmt::format("status NE {} AND {}", 5, *parameters.filter) : fmt::format("status NE {}", 5);
    const std::string tree =
        translateFilter(text, [](std::string_view upper) { return filter_parsers::parseIncidentsFilter(upper); });
    return buildGridRequestJson(parameters, tree, kIncidentFields, kIncidentExtraFields);
}

}  // namespace api_helper
