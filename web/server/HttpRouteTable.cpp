#include "web/server/HttpRouteTable.h"

#include <fstream>

#include "common/reporting/IReporting.h"

namespace web
{

namespace
{

const HttpRoute* firstMatch(const std::vector<HttpRoute>& routes, HttpRequest& request)
{
    for (const auto& route : routes)
        if (route.match(request.method, request.path, request.arguments))
            return &route;
    return nullptr;
}

}  // namespace

HttpRouteTable::HttpRouteTable(IReporting& reporting) : m_reporting(reporting) {}

void HttpRouteTable::addRoute(const std::string& method, const std::string& path, std::vector<std::string> captureNames,
                              HttpRouteCallable handler)
{
    HttpRoute route(method, path, captureNames);
    route.handler = std::move(handler);
    m_httpRoutes.push_back(std::move(route));
    m_dumpEntries.push_back({method, path, std::move(captureNames)});
}

void HttpRouteTable::addWebSocketRoute(const std::string& path, std::vector<std::string> captureNames,
                                       WebSocketRouteCallable handler)
{
    static const std::string get = "GET";
    HttpRoute route(get, path, captureNames);
    route.webSocketHandler = std::move(handler);
    m_webSocketRoutes.push_back(std::move(route));
    m_dumpEntries.push_back({get, path, std::move(captureNames)});
}

const HttpRoute* HttpRouteTable::findRoute(HttpRequest& request) const
{
    return firstMatch(m_httpRoutes, request);
}

const HttpRoute* HttpRouteTable::findWebSocketRoute(HttpRequest& request) const
{
    return firstMatch(m_webSocketRoutes, request);
}

void HttpRouteTable::dumpRoutes(const std::string& fileName) const
{
    try
    {
        std::ofstream file;
        file.exceptions(std::ios::failbit | std::ios::badbit);
        file.open(fileName, std::ios::out | std::ios::trunc);
        for (const auto& entry : m_dumpEntries)
        {
            std::string line = entry.method + '\t' + entry.path + "\t {";
            for (std::size_t i = 0; i < entry.captureNames.size(); ++i)
            {
                line += ' ' + entry.captureNames[i];
                if (i + 1 < entry.captureNames.size())
                    line += ", ";
            }
            line += " }\n";
            file << line << std::flush;
        }
        file.close();
    }
    catch (const std::exception&)
    {
        m_reporting.error("Exception opening/reading dump file");
    }
}

}  // namespace web
