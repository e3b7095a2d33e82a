#pragma once

#include <string>
#include <vector>

#include <utility>

#include "db/access/DataAreaSupplier.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"

namespace da
{
class IAlarmRecordsData;
}  // namespace da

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

    // Computers are looked up in the supplier's objects.
    EndpointsLinkHandler(da::DataAreaSupplier<da::IAlarmRecordsData> machines, const IPublicBaseUrl& baseUrl)
        : m_machines(std::move(machines)), m_baseUrl(baseUrl)
    {
    }

    HttpReply endpointLink(const HttpRequest& request) const;

private:
    da::DataAreaSupplier<da::IAlarmRecordsData> m_machines;
    const IPublicBaseUrl& m_baseUrl;
};

}  // namespace web
