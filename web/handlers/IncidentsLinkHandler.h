#pragma once

#include <functional>
#include <string>
#include <vector>

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"

namespace web
{

class IPublicBaseUrl;

// Shareable links to the console's incidents: the list (with an optional "$filter") and the graph of one
// incident, named by its number, or, while the cloud incident service keeps the incidents, by its
// composite UUID ("uuid" or "tenant--uuid").
class IncidentsLinkHandler
{
public:
    static constexpr const char* listPath = "/FRONTEND/INCIDENTSLINK(\\?.+)?";
    static constexpr const char* incidentPath = "/FRONTEND/INCIDENTSLINK/([\\w-]+)(\\?.+)?";
    static std::vector<std::string> listCaptures() { return {"QUERY"}; }
    static std::vector<std::string> incidentCaptures() { return {"INCIDENT", "QUERY"}; }

    // cloudIncidents answers whether the cloud incident service keeps the incidents.
    IncidentsLinkHandler(const IPublicBaseUrl& baseUrl, std::function<bool()> cloudIncidents)
        : m_baseUrl(baseUrl), m_cloudIncidents(std::move(cloudIncidents))
    {
    }

    HttpReply incidentsLink(const HttpRequest& request) const;
    HttpReply incidentLink(const HttpRequest& request) const;

private:
    const IPublicBaseUrl& m_baseUrl;
    std::function<bool()> m_cloudIncidents;
};

}  // namespace web
