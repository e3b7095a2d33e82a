#pragma once

#include <string>
#include <vector>

#include "web/handlers/IPublicBaseUrl.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"

namespace web
{

// Links into the console's audit view: a request on the audit link route is answered with a redirect
// to the console page, its "$filter" turned into the console's own filter form. The route is not
// authorised: the link carries nothing but the view, and the console asks for a login itself.
class AuditLinkHandler
{
public:
    static constexpr const char* routeMethods = "GET|POST";
    static constexpr const char* routePath = "/FRONTEND/AUDITLINK(\\?.+)?";
    static std::vector<std::string> routeCaptures() { return {"QUERY"}; }

    explicit AuditLinkHandler(const IPublicBaseUrl& baseUrl) : m_baseUrl(baseUrl) {}

    // 302 with "Location" the link. A query that cannot be read, or a "$filter" that is not an audit
    // filter, gets 400 with the JSON body {"code": N, "error": "..."} of the API's error replies.
    HttpReply handleAuditLink(const HttpRequest& request) const;

private:
    const IPublicBaseUrl& m_baseUrl;
};

}  // namespace web
