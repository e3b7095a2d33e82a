#pragma once

#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace da
{
class IDatabaseServerData;
class IWebhooksData;
}  // namespace da

namespace web
{

class FrontendRouteContext;

// The webhook receivers to which the server posts incident and detection events.
class FrontendWebhookRoutes
{
public:
    // The database areas the family's routes call.
    using Data = HandlerData<da::IDatabaseServerData, da::IWebhooksData>;

    FrontendWebhookRoutes(const FrontendRouteContext& context, Data data);

    // Webhook receivers; the routes need the right to change the server's settings.
    // PUT "/FRONTEND/WEBHOOK", body {"address", "port", "statusAddress", "statusPort"}: 405 on Microsoft
    // SQL Server.
    HttpReply addWebhookReceiver(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/WEBHOOKS": every receiver, its "secret" written as null.
    HttpReply getWebhookReceivers(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

    // GET "/FRONTEND/WEBHOOK/(\d+)/ENABLE" and ".../DISABLE" (argument "WEBHOOK").
    HttpReply enableWebhookReceiver(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    HttpReply disableWebhookReceiver(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);

private:
    HttpReply switchWebhookReceiver(const HttpRequest& request, const jwt::Token& token, bool enabled);

    const FrontendRouteContext& m_context;
    Data m_data;
};

}  // namespace web
