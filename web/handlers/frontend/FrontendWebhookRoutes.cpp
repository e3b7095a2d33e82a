/*
 * Lets the console add webhook receivers, list them and switch them on or off. Adding checks the
 * database type, parses the body into one entry, validates it and inserts it; the other routes
 * work through an access created from the caller's token. Enabling and disabling differ only in
 * the flag they pass to switchWebhookReceiver. Bad input is answered with 400, and only JSON
 * parser errors are caught here; other exceptions pass to the caller.
 */
#include "web/handlers/frontend/FrontendWebhookRoutes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "db/EDbmsType.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IWebhooksData.h"
#include "db/access/WebhookRecords.h"
#include "web/auth/Token.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{

namespace frontend_webhooks_detail
{

// The stored columns hold at most 512 characters and an unsigned port.
bool isAcceptable(const da::WebhookAddressesData& entry)
{
    // Ports 1 and 65535 pass; 0 and 65536 do not.
    const auto portOk = [](std::int32_t port) { return port >= 1 && port <= 65535; };
    // The length is counted in bytes, so a host with multi-byte characters reaches the limit
    // sooner.
    const auto hostOk = [](const std::string& host) { return !host.empty() && host.size() <= 512; };
    // Both pairs are required: an entry with a good host and port but an empty secondHost is
    // refused.
    return hostOk(entry.host) && hostOk(entry.secondHost) && portOk(entry.port) && portOk(entry.secondPort);
}

}  // namespace frontend_webhooks_detail

// Keeps a reference to the context, which must outlive this object.
FrontendWebhookRoutes::FrontendWebhookRoutes(const FrontendRouteContext& context, Data data)
    : m_context(context), m_data(std::move(data))
{
}

HttpReply FrontendWebhookRoutes::addWebhookReceiver(const HttpRequest&, HttpRequestBodyView body, const jwt::Token&)
{
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The caller's token is not used on this route, so both accesses are created for the default
    // language, in one call.
    const auto [server, webhooks] = m_data.createDefaultLanguageData<da::IDatabaseServerData, da::IWebhooksData>();
    // Tested before the body is parsed: on Microsoft SQL Server even malformed JSON answers 405,
    // while an empty body has already answered 400.
    if (server->getDbmsType() == dbc::EDbmsType_MicrosoftSQL)
    {
        m_context.reporting().error("Adding webhooks can only be done when using MySQL database");
        // The console tells this configuration's refusal by its 405, a status no error kind maps to.
        return HttpReply::stockReply(405);
    }

    // Declared outside the try block because it is filled there and used after it.
    da::WebhookAddressesData entry;
    // Covers the member reads as well as the parsing, so a JsonParserError from either ends in the
    // same 400.
    try
    {
        const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body.text());
        utils::JsonObject::getString(root, "address", entry.host);
        utils::JsonObject::getInt(root, "port", entry.port);
        utils::JsonObject::getString(root, "statusAddress", entry.secondHost);
        utils::JsonObject::getInt(root, "statusPort", entry.secondPort);
    }
    catch (const utils::JsonParserError& e)
    {
        // The error alone: the body's lines stay out of the log.
        m_context.reporting().error("{}", e.describe("Add webhook", ""));
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    // Catches what parses but cannot be stored, such as a port of 70000.
    if (!frontend_webhooks_detail::isAcceptable(entry))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // The insert takes a list; this route passes exactly one entry.
    webhooks->insertWebhookReceivers({entry});
    return HttpReply::stockReply(200);
}

HttpReply FrontendWebhookRoutes::getWebhookReceivers(const HttpRequest&, HttpRequestBodyView, const jwt::Token& token)
{
    const std::vector<da::WebhooksReceiverDbRecord> receivers =
        m_data.createData<da::IWebhooksData>(token)->getAllWebhookReceivers();
    utils::JsonSerializer json(false, "");
    json.beginArray();
    for (const da::WebhooksReceiverDbRecord& receiver : receivers)
    {
        json.nextElement();
        // Withheld keeps the receiver's secret from being sent to the console.
        serializeWebhooksReceiver(json, receiver, WebhookSecret::Withheld);
    }
    json.endArray();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendWebhookRoutes::switchWebhookReceiver(const HttpRequest& request, const jwt::Token& token,
                                                       bool enabled)
{
    std::int32_t receiverId = 0;
    // Without a usable id the request is refused before a database access is created.
    if (!request.getUriArgument(receiverId, "WEBHOOK"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // Sets the given state and does not flip it, so repeating a request leaves the receiver as it
    // was.
    m_data.createData<da::IWebhooksData>(token)->setWebhookEnabled(receiverId, enabled);
    return HttpReply::stockReply(200);
}

HttpReply FrontendWebhookRoutes::enableWebhookReceiver(const HttpRequest& request, HttpRequestBodyView,
                                                       const jwt::Token& token)
{
    return switchWebhookReceiver(request, token, true);
}

HttpReply FrontendWebhookRoutes::disableWebhookReceiver(const HttpRequest& request, HttpRequestBodyView,
                                                        const jwt::Token& token)
{
    return switchWebhookReceiver(request, token, false);
}

}  // namespace web
