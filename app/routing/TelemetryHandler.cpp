#include "app/routing/TelemetryHandler.h"

#include <string>

#include "agents/control/MachineKeyArgument.h"
#include "cloud/telemetry/ITelemetryClient.h"
#include "common/identifiers/MachineKey.h"

namespace application
{

bool TelemetryHandler::submit(web::HttpRequestBodyView body)
{
    return !body.empty() && m_client.addTelemetryJson(std::string(body.text()));
}

web::HttpReply TelemetryHandler::submitConsoleTelemetry(const web::HttpRequest&, web::HttpRequestBodyView body)
{
    return web::HttpReply::stockReply(submit(body) ? 200 : 500);
}

web::HttpReply TelemetryHandler::submitAgentTelemetry(const web::HttpRequest& request, web::HttpRequestBodyView body)
{
    utils::MachineKey machine;
    const int status = !body.empty() && control_channel::getMachineKey(request, machine) && submit(body) ? 200 : 500;
    return web::HttpReply::htmlReply(status, std::string(web::HttpReply::stockContent(status)));
}

}  // namespace application
