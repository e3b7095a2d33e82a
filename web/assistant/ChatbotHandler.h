#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/uuid/uuid.hpp>

#include "common/http/ProxySettings.h"
#include "db/access/DataAreaSupplier.h"
#include "web/auth/Token.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace utils
{
class ConfigurationManager;
}
namespace web
{
class HttpReply;
}  // namespace web
class IReporting;
namespace utils
{
class ISerializer;
}
namespace utils
{
class JsonObject;
}  // namespace utils

namespace da
{
class IIncidentsData;
}  // namespace da

namespace web
{

// The web console's proxy to the external assistant service. Each console route passes its request body,
// the service path and a builder of the service's body to forward, which answers the console.
class ChatbotHandler
{
public:
    // Where the assistant service is and how to reach it; absent when the service is not configured.
    struct AssistantSettings
    {
        std::string host;           // Server.ChatbotServerAddress
        std::uint16_t port = 443;   // Server.ChatbotServerPort
        http::ProxySettings proxy;  // section "Proxy"
        std::optional<int> securityLevel;
        // Extra trusted certificates (a PEM file or folder); empty for the machine's roots only.
        std::string trustedCertificates;
    };

    // The builder writes the service's request body (JSON text) from the console's request, the server's
    // instance identifier and a data-access object.
    using BodyBuilder = std::function<void(std::string& body, const utils::JsonObject& request,
                                           const boost::uuids::uuid& instanceId, da::IIncidentsData& data)>;

    // The service's status and, for status 200 only, its body.
    using AssistantCall = std::function<std::pair<int, std::string>(
        IReporting& reporting, std::string_view path, std::string body, const AssistantSettings& settings)>;

    // Whether the caller may see the incidents of that access group.
    using IncidentVisibility = std::function<bool(const jwt::Token& token, std::int32_t accessGroup)>;

    // The settings when Server.ChatbotServerAddress is set, else none.
    static std::optional<AssistantSettings> readSettings(const utils::ConfigurationManager& configuration);

    // The sink must outlive the handler; the incidents a question names are read from the supplier's objects.
    ChatbotHandler(IReporting& reporting, da::DataAreaSupplier<da::IIncidentsData> incidents,
                   std::optional<AssistantSettings> settings, const boost::uuids::uuid& instanceId);

    // The console's routes. Each names an incident (its local id, or its UUID) or a chat answer; a question
    // about an incident goes to the service only when the caller may see that incident (404 otherwise, as
    // for one that does not exist). A malformed request throws JsonParserError.
    // POST "/FRONTEND/CHATBOT/AVAILABILITY"
    web::HttpReply checkAvailability(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                     const jwt::Token& token);
    // POST "/FRONTEND/CHATBOT/INCIDENT"
    web::HttpReply askIncident(const web::HttpRequest& request, web::HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/CHATBOT/RATE"
    web::HttpReply rateResponse(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                const jwt::Token& token);

    // Without it no incident is visible to anyone.
    void setIncidentVisibility(IncidentVisibility visibility) { m_visibility = std::move(visibility); }

    // Answers the console: 503 when the service is not configured or did not answer 200, 400 for an empty
    // request, else 200 with the service's JSON unchanged. A request that is not JSON, a failed connection
    // and a failed read of the answer are thrown for the route's error handling.
    void forward(web::HttpReply& reply, std::string_view requestBody, std::string_view path,
                 const BodyBuilder& builder);

    // POSTs the body as JSON over HTTPS: status 500 and no body when it cannot be sent; the answer's
    // status, and its body for 200. A failed connection or read throws boost::system::system_error.
    static std::pair<int, std::string> callAssistant(IReporting& reporting, std::string_view path, std::string body,
                                                     const AssistantSettings& settings);

    // Replaces the HTTPS call (tests of the console side).
    void setAssistantCall(AssistantCall call) { m_call = std::move(call); }

private:
    // Writes "incidentId" (when the incident is stored here) and "incidentUuid" of the request's incident.
    void writeIncidentReference(utils::ISerializer& json, const utils::JsonObject& request, da::IIncidentsData& data,
                                const jwt::Token& token) const;
    web::HttpReply forwardFor(web::HttpRequestBodyView body, std::string_view path, const BodyBuilder& builder);

    IReporting& m_reporting;
    da::DataAreaSupplier<da::IIncidentsData> m_incidents;
    std::optional<AssistantSettings> m_settings;
    boost::uuids::uuid m_instanceId;
    AssistantCall m_call;
    IncidentVisibility m_visibility;
};

}  // namespace web
