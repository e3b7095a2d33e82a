#pragma once

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;

namespace da
{
class IConfigurationData;
}

namespace web
{

class HandlerCapabilityTelemetry;

// The console's server-wide configuration values: short named texts in the database that every user sees
// under the same name. Reading needs a session; writing and removing need the right to change server
// settings, which the route table checks before these run.
class ConfigHandler
{
public:
    using Data = HandlerData<da::IConfigurationData>;

    // telemetry may be null: the calls are then not timed.
    ConfigHandler(IReporting& reporting, const HandlerCapabilityTelemetry* telemetry, Data data);

    // "ENTRY": 200 with the value as the body, 404 when there is none, 400 without a name.
    HttpReply getConfigValue(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // "ENTRY" and "VALUE" (captures or headers), else a JSON object of names and string values in the body.
    // Every member is checked before anything is stored.
    HttpReply setConfigValue(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                             AuditHandler::AuditHelper& audit);
    // 200 whether or not the value was there.
    HttpReply removeConfigValue(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit);

private:
    IReporting& m_reporting;
    const HandlerCapabilityTelemetry* m_telemetry;
    const Data m_data;
};

}  // namespace web
