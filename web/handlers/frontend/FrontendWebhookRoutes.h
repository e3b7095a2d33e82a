#pragma once

#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

class FrontendRouteContext;

// The webhook receivers to which the server posts incident and detection events.
class FrontendWebhookRoutes
{
public:
    explicit FrontendWebhookRoutes(const FrontendRouteContext& context);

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
};

}  // namespace web
