#pragma once

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace telemetry
{
class ITelemetryClient;
}

namespace application
{

// The telemetry documents the web console and the agents send about themselves, handed to the server's
// telemetry client. Every refusal is the same 500.
class TelemetryHandler
{
public:
    explicit TelemetryHandler(telemetry::ITelemetryClient& client) : m_client(client) {}

    // PUT "/FRONTEND/TELEMETRY".
    web::HttpReply submitConsoleTelemetry(const web::HttpRequest& request, web::HttpRequestBodyView body);
    // PUT "/TELEMETRY/(.+)": the "MACHINE" argument must name a computer; it is not passed on.
    web::HttpReply submitAgentTelemetry(const web::HttpRequest& request, web::HttpRequestBodyView body);

private:
    bool submit(web::HttpRequestBodyView body);

    telemetry::ITelemetryClient& m_client;
};

}  // namespace application
