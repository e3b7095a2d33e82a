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

// The incident list's fields that this server stores; the triage and closure times, devices, MITRE
// techniques, time to create and type are not kept here and cannot be asked for.
const std::array<std::string, 8> kIncidentFields{"id",     "name",       "description", "severity",
                                                 "status", "createTime", "authorName",  "assigneeName"};
const std::array<std::string, 3> kIncidentExtraFields{"detectionsCount", "recommendedActions", "statusReason"};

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
    // An empty "$filter" adds nothing: joined on, it would leave a dangling "AND".
    const std::string text = parameters.filter && !parameters.filter->empty()
                                 ? fmt::format("status NE {} AND {}", 5, *parameters.filter)
                                 : fmt::format("status NE {}", 5);
    // A comparison may name the list's own columns besides the keywords of the incident grammar.
    static const std::vector<std::string> upperFields = [] {
        std::vector<std::string> fields;
        for (const std::string& field : kIncidentFields)
            fields.push_back(json_generator::upperAscii(field));
        for (const std::string& field : kIncidentExtraFields)
            fields.push_back(json_generator::upperAscii(field));
        for (const std::string_view keyword : filter_parsers::incidentsFilterFields())
            fields.emplace_back(keyword);
        return fields;
    }();
    static const std::vector<std::string_view> plainFields(upperFields.begin(), upperFields.end());
    const std::string tree = translateFilter(
        text, [](std::string_view upper) { return filter_parsers::parseIncidentsFilter(upper, plainFields); });
    return buildGridRequestJson(parameters, tree, kIncidentFields, kIncidentExtraFields);
}

}  // namespace api_helper
