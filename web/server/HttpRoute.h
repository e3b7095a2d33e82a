#pragma once

#include <string>
#include <vector>

#include <boost/regex.hpp>

#include "web/http/RouteCallables.h"

namespace web
{

// One entry of a listener's route table. Both patterns ignore case and must match the whole text; the
// path pattern is matched against the decoded path, query string included.
struct HttpRoute
{
    boost::regex methodPattern;
    boost::regex pathPattern;
    std::vector<std::string> captureNames;
    HttpRouteCallable handler;                // HTTP routes
    WebSocketRouteCallable webSocketHandler;  // WebSocket routes

    // Throws boost::regex_error for a pattern that does not compile.
    HttpRoute(const std::string& method, const std::string& path, std::vector<std::string> names);

    // True when both patterns match and the path pattern has exactly one group per capture name; then
    // one (name, group text) pair per name is appended to arguments, empty for a group that took no part.
    // A route that does not match leaves arguments as they were.
    bool match(const std::string& method, const std::string& path,
               std::vector<HttpRequest::NameValue>& arguments) const;
};

}  // namespace web
