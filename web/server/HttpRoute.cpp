#include "web/server/HttpRoute.h"

namespace web
{

namespace
{

constexpr auto kRoutePatternFlags = boost::regex::perl | boost::regex::icase;

}  // namespace

HttpRoute::HttpRoute(const std::string& method, const std::string& path, std::vector<std::string> names)
    : methodPattern(method, kRoutePatternFlags), pathPattern(path, kRoutePatternFlags), captureNames(std::move(names))
{
}

bool HttpRoute::match(const std::string& method, const std::string& path,
                      std::vector<HttpRequest::NameValue>& arguments) const
{
    if (!boost::regex_match(method, methodPattern))
        return false;
    boost::smatch groups;
    if (!boost::regex_match(path, groups, pathPattern))
        return false;
    // A table entry whose names do not fit its groups would hand out wrong arguments: it never matches.
    if (groups.size() - 1 != captureNames.size())
        return false;
    for (std::size_t i = 0; i < captureNames.size(); ++i)
        arguments.emplace_back(captureNames[i], groups[i + 1].matched ? groups[i + 1].str() : std::string());
    return true;
}

}  // namespace web
