#pragma once

#include <string>
#include <vector>

#include "web/server/HttpRoute.h"

class IReporting;

namespace web
{

// One line of the route dump: the pattern texts as registered.
struct RouteDumpEntry
{
    std::string method;
    std::string path;
    std::vector<std::string> captureNames;
};

// The routes of one listener. Filled on the start-up thread before the listener starts and only read
// afterwards, so the worker threads match without a lock. The first route that matches wins.
class HttpRouteTable
{
public:
    explicit HttpRouteTable(IReporting& reporting);

    // boost::regex_error for a pattern that does not compile; nothing is added then.
    void addRoute(const std::string& method, const std::string& path, std::vector<std::string> captureNames,
                  HttpRouteCallable handler);
    // WebSocket routes answer GET only.
    void addWebSocketRoute(const std::string& path, std::vector<std::string> captureNames,
                           WebSocketRouteCallable handler);

    // The first HTTP route that matches the request's method and path, its arguments appended; or null.
    const HttpRoute* findRoute(HttpRequest& request) const;
    // The same over the WebSocket routes.
    const HttpRoute* findWebSocketRoute(HttpRequest& request) const;

    // Writes one line per route, in registration order, to the file (created or truncated). A failure is
    // logged and changes nothing else.
    void dumpRoutes(const std::string& fileName) const;

    const std::vector<RouteDumpEntry>& dumpEntries() const { return m_dumpEntries; }
    const std::vector<HttpRoute>& httpRoutes() const { return m_httpRoutes; }
    const std::vector<HttpRoute>& webSocketRoutes() const { return m_webSocketRoutes; }

private:
    IReporting& m_reporting;
    std::vector<HttpRoute> m_httpRoutes;
    std::vector<HttpRoute> m_webSocketRoutes;
    std::vector<RouteDumpEntry> m_dumpEntries;
};

}  // namespace web
