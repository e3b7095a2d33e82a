#pragma once

#include <string>
#include <vector>

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"

namespace da
{
class IDataAccessFactory;
}

namespace web
{

class IPublicBaseUrl;

// Shareable links to one computer of the console, named by its UUID, on one of its tabs ("$subpage":
// "executables", "scripts", "events" or "terminal", else "details").
class EndpointsLinkHandler
{
public:
    static constexpr const char* endpointPath = "/FRONTEND/ENDPOINTSLINK/([\\w-]+)(\\?.+)?";
    static std::vector<std::string> endpointCaptures() { return {"MACHINE", "QUERY"}; }

    EndpointsLinkHandler(da::IDataAccessFactory& dataAccess, const IPublicBaseUrl& baseUrl)
        : m_dataAccess(dataAccess), m_baseUrl(baseUrl)
    {
    }

    HttpReply endpointLink(const HttpRequest& request) const;

private:
    da::IDataAccessFactory& m_dataAccess;
    const IPublicBaseUrl& m_baseUrl;
};

}  // namespace web
