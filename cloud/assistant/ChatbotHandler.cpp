/*
 * Passes a console request on to an assistant server over HTTPS and turns the answer into a web
 * reply. readSettings yields the connection settings, or nothing when no server is configured, and
 * the constructor keeps them. forward then has the caller's builder compose the outgoing body,
 * sends it through m_call, which is callAssistant by default, and maps the resulting status to a
 * reply.
 */
#include "cloud/assistant/ChatbotHandler.h"

#include <algorithm>

#include <boost/system/system_error.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/http/HttpsClientSession.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/tls/OpenSslSecurityLevel.h"
#include "db/access/IDataAccessFactory.h"
#include "web/http/HttpReply.h"

namespace
{

// Proxy settings as most outbound clients read them.
constexpr int kChatbotProxyService = 1;

}  // namespace

// A missing or empty address means that there is no assistant: the result is empty, and forward
// then answers 503. The port falls back to 443.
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
    // The string lookup only tests whether the key is present. Without it securityLevel keeps its
    // initial value.
    if (const auto level = configuration.findStringAtPath("Common.OpenSslSecurityLevel"))
        settings.securityLevel = configuration.getIntAtPath("Common.OpenSslSecurityLevel", 0);
    return settings;
}

ChatbotHandler::ChatbotHandler(IReporting& reporting, da::IDataAccessFactory& dataAccessFactory,
                               std::optional<AssistantSettings> settings, const boost::uuids::uuid& instanceId)
    : m_reporting(reporting),
      m_dataAccessFactory(dataAccessFactory),
      m_settings(std::move(settings)),
      m_instanceId(instanceId),
      m_call(&ChatbotHandler::callAssistant)
{
}

// The missing configuration is checked before the body, so an unconfigured server answers 503 even
// to an empty request, which otherwise gets 400.
void ChatbotHandler::forward(web::HttpReply& reply, std::string_view requestBody, std::string_view path,
                             const BodyBuilder& builder)
{
    if (!m_settings)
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

    auto data = m_dataAccessFactory.create();
    std::string body;
    builder(body, request->asObject(), m_instanceId, *data);

    // The body is moved into the call below, so the log line needs its own copy.
    const std::string sent = body;
    auto [status, answer] = m_call(m_reporting, path, std::move(body), *m_settings);

    if (m_reporting.passes(Debug))
    {
        // Line breaks are replaced in a copy, so the log entry stays on one line and the client
        // still gets the answer unchanged.
        std::string oneLine = answer;
        std::replace(oneLine.begin(), oneLine.end(), '\r', ' ');
        std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
        m_reporting.debug("AIChatbot: Request: {}, Response: status: {}, body: {}", sent, status, oneLine);
    }

    // Any status but 200 becomes 503 for the client; the assistant's own status shows up only in
    // the debug log.
    if (status == 200)
        reply = web::HttpReply::jsonReply(200, std::move(answer));
    else
        reply = web::HttpReply::htmlReply(503, std::string(web::HttpReply::stockContent(503)));
}

// Opens a new session for each call. A failed send is reported as 500 with an empty body, so
// forward treats it like any other refusal.
std::pair<int, std::string> ChatbotHandler::callAssistant(IReporting& reporting, std::string_view path,
                                                          std::string body, const AssistantSettings& settings)
{
    auto session = settings.trustedCertificates.empty()
                       ? std::make_unique<http::HttpsClientSession>(reporting, settings.host, settings.port)
                       : std::make_unique<http::HttpsClientSession>(reporting, settings.host, settings.port,
                                                                    settings.trustedCertificates);
    // The security level and the proxy must be set before connect, because the handshake and the
    // route to the server depend on them.
    if (settings.securityLevel)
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
    // The body is handed back for a 200 only; the caller has no use for another one.
    return {status, status == 200 ? answer.body : std::string()};
}
