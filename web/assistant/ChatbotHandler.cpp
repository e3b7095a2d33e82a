#include "web/assistant/ChatbotHandler.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include <boost/system/system_error.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/errors/DomainError.h"
#include "common/http/HttpsClientSession.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/tls/OpenSslSecurityLevel.h"
#include "common/utils/UuidText.h"
#include "db/access/IIncidentsData.h"
#include "db/access/Incident.h"
#include "web/handlers/CompositeUuid.h"
#include "web/http/HttpReply.h"

namespace web
{

namespace
{

// Proxy settings as most outbound clients read them.
constexpr int kChatbotProxyService = 1;

utils::JsonValuePtr requiredChatbotMember(const utils::JsonObject& request, const char* name)
{
    utils::JsonValuePtr value = request.find(name);
    if (!value)
        throw utils::JsonParserError(0, fmt::format("The requested field can not be found: {}", name));
    return value;
}

void copyChatbotText(utils::ISerializer& json, const utils::JsonObject& request, const char* name, bool required)
{
    const utils::JsonValuePtr value = required ? requiredChatbotMember(request, name) : request.find(name);
    if (!value || (!required && value->kind() == utils::JsonValue::Null))
        return;
    json.writeName(name).writeString(value->asString());
}

}  // namespace

std::optional<ChatbotHandler::AssistantSettings>
ChatbotHandler::readSettings(const utils::ConfigurationManager& configuration)
{
    const auto address = configuration.findStringAtPath("Server.ChatbotServerAddress");
    if (!address || address->empty())
        return std::nullopt;
    AssistantSettings settings;
    settings.host = *address;
    settings.port = configuration.getUShortAtPath("Server.ChatbotServerPort", 443);
    settings.proxy = http::readProxySettings(configuration, kChatbotProxyService);
    // "Level1WithSha1" and the other names of the setting, as every TLS context of the server reads it.
    settings.securityLevel = cert::getOpenSslSecurityLevel(&configuration);
    return settings;
}

ChatbotHandler::ChatbotHandler(IReporting& reporting, da::DataAreaSupplier<da::IIncidentsData> incidents,
                               std::optional<AssistantSettings> settings, const boost::uuids::uuid& instanceId)
    : m_reporting(reporting),
      m_incidents(std::move(incidents)),
      m_settings(std::move(settings)),
      m_instanceId(instanceId),
      m_call(&ChatbotHandler::callAssistant)
{
}

void ChatbotHandler::forward(web::HttpReply& reply, std::string_view requestBody, std::string_view path,
                             const BodyBuilder& builder)
{
    // Without this server's identity the service cannot tell whose question it is.
    if (!m_settings || m_instanceId.is_nil())
    {
        reply = web::HttpReply::htmlReply(503, std::string(web::HttpReply::stockContent(503)));
        return;
    }
    if (requestBody.empty())
    {
        reply = web::HttpReply::htmlReply(400, std::string(web::HttpReply::stockContent(400)));
        return;
    }
    utils::JsonValuePtr request;
    utils::JsonValue::parseTextInto(request, requestBody, true);

    const auto data = m_incidents();
    std::string body;
    builder(body, request->asObject(), m_instanceId, *data);

    const std::string sent = body;
    auto [status, answer] = m_call(m_reporting, path, std::move(body), *m_settings);

    if (m_reporting.passes(Debug))
    {
        std::string oneLine = answer;
        std::replace(oneLine.begin(), oneLine.end(), '\r', ' ');
        std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
        m_reporting.debug("AIChatbot: Request: {}, Response: status: {}, body: {}", sent, status, oneLine);
    }

    if (status == 200)
        reply = web::HttpReply::jsonReply(200, std::move(answer));
    else
        reply = web::HttpReply::htmlReply(503, std::string(web::HttpReply::stockContent(503)));
}

std::pair<int, std::string> ChatbotHandler::callAssistant(IReporting& reporting, std::string_view path,
                                                          std::string body, const AssistantSettings& settings)
{
    auto session = settings.trustedCertificates.empty()
                       ? std::make_unique<http::HttpsClientSession>(reporting, settings.host, settings.port)
                       : std::make_unique<http::HttpsClientSession>(reporting, settings.host, settings.port,
                                                                    settings.trustedCertificates);
    cert::applyOpenSslSecurityLevel(session->nativeContext(), settings.securityLevel, reporting);
    session->setProxyConfiguration(settings.proxy);
    session->connect();
    session->contentType = http::HttpsClientSession::JsonContent;
    boost::system::error_code error;
    std::optional<std::string> content(std::move(body));
    session->sendRequest(http::Method::Post, path, error, content);
    if (error)
        return {500, std::string()};
    auto& answer = session->getReply();
    const int status = answer.statusCode();
    return {status, status == 200 ? answer.body : std::string()};
}

void ChatbotHandler::writeIncidentReference(utils::ISerializer& json, const utils::JsonObject& request,
                                            da::IIncidentsData& data, const jwt::Token& token) const
{
    const utils::JsonValuePtr reference = requiredChatbotMember(request, "incidentId");
    std::optional<std::int32_t> localId;
    boost::uuids::uuid uuid{};
    if (reference->kind() == utils::JsonValue::Int || reference->kind() == utils::JsonValue::UInt)
    {
        localId = static_cast<std::int32_t>(reference->asInt());
        if (const std::optional<kelvo_incidents::IncidentId> linked = data.getIncidentKelvoUuidByDbId(*localId))
            uuid = linked->uuid;
    }
    else if (reference->isString())
    {
        uuid = web::parseCompositeUuid(reference->text()).main;
        localId = data.getIncidentDbIdByKelvoUuid(uuid);
    }
    else
    {
        throw utils::JsonParserError(0, "The value can not be converted to string type");
    }
    if (uuid.is_nil())
        throw utils::DomainError(utils::ErrorCode::NotFound, "The nil incident UUID");
    // The service would answer about any incident it is told of: only one that is stored here, in a group
    // the caller may see, is asked about; any other is answered as not found.
    const std::optional<da::Incident> incident = localId ? data.getIncident(*localId) : std::nullopt;
    if (!incident || !m_visibility || !m_visibility(token, incident->accessGroup))
        throw utils::DomainError(utils::ErrorCode::NotFound, "No such incident the caller may see");
    json.writeName("incidentId").writeNumber(*localId);
    json.writeName("incidentUuid").writeString(utils::toUuidString(uuid));
}

web::HttpReply ChatbotHandler::forwardFor(web::HttpRequestBodyView body, std::string_view path,
                                          const BodyBuilder& builder)
{
    web::HttpReply reply;
    forward(reply, body.text(), path, builder);
    return reply;
}

web::HttpReply ChatbotHandler::checkAvailability(const web::HttpRequest&, web::HttpRequestBodyView body,
                                                 const jwt::Token& token)
{
    return forwardFor(body, "/chat/v1/incident/checkAvailability",
                      [this, &token](std::string& text, const utils::JsonObject& request,
                                     const boost::uuids::uuid& instanceId, da::IIncidentsData& data) {
                          utils::JsonSerializer json(true);
                          json.beginObject();
                          json.writeName("vqcUuid").writeString(utils::toUuidString(instanceId));
                          writeIncidentReference(json, request, data, token);
                          json.endObject();
                          text = json.takeText();
                      });
}

web::HttpReply ChatbotHandler::askIncident(const web::HttpRequest&, web::HttpRequestBodyView body,
                                           const jwt::Token& token)
{
    return forwardFor(body, "/chat/v1/incident",
                      [this, &token](std::string& text, const utils::JsonObject& request,
                                     const boost::uuids::uuid& instanceId, da::IIncidentsData& data) {
                          utils::JsonSerializer json(true);
                          json.beginObject();
                          json.writeName("vqcUuid").writeString(utils::toUuidString(instanceId));
                          copyChatbotText(json, request, "chatUuid", false);
                          writeIncidentReference(json, request, data, token);
                          copyChatbotText(json, request, "question", true);
                          copyChatbotText(json, request, "locale", false);
                          json.endObject();
                          text = json.takeText();
                      });
}

web::HttpReply ChatbotHandler::rateResponse(const web::HttpRequest&, web::HttpRequestBodyView body, const jwt::Token&)
{
    return forwardFor(body, "/chat/v1/incident/rate",
                      [](std::string& text, const utils::JsonObject& request, const boost::uuids::uuid& instanceId,
                         da::IIncidentsData&) {
                          utils::JsonSerializer json(true);
                          json.beginObject();
                          json.writeName("vqcUuid").writeString(utils::toUuidString(instanceId));
                          copyChatbotText(json, request, "chatUuid", true);
                          copyChatbotText(json, request, "responseUuid", true);
                          json.writeName("thumbsUp").writeNumber(requiredChatbotMember(request, "thumbsUp")->asBool());
                          json.endObject();
                          text = json.takeText();
                      });
}

}  // namespace web
