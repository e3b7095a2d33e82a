#include "tasks/webhooks/WebhookRequest.h"

#include <cctype>
#include <charconv>
#include <map>
#include <stdexcept>

#include "common/vocabulary/units/WebhookAddress.h"

namespace webhooks
{
namespace
{

void refuseLineBreaks(std::string_view what, std::string_view value)
{
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw std::runtime_error(std::string("Webhook request refused: line break in the ") + std::string(what));
}

}  // namespace

std::string buildWebhookRequest(std::string_view address, std::string_view hookId, std::string_view body)
{
    std::string target = utils::webhookMiddlePart(address);
    if (target.empty())
        target = "/";
    const std::string host = utils::webhookHostAndPort(address);
    refuseLineBreaks("target", target);
    refuseLineBreaks("host", host);
    refuseLineBreaks("hook id", hookId);

    // Ordered by name, byte by byte, so the lines always come in the same order.
    std::map<std::string, std::string> fields;
    fields["Connection"] = "close";
    fields["Content-Length"] = std::to_string(body.size());
    fields["Content-Type"] = "application/json";
    fields["Host"] = host;
    if (!hookId.empty())
        fields["x-vqserver-web-hook-id"] = std::string(hookId);

    std::string request = "POST " + target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : fields)
        request += name + ": " + value + "\r\n";
    request += "\r\n";
    request.append(body);
    return request;
}

WebhookEndpoint webhookEndpoint(std::string_view beforeColon, std::string_view afterColon)
{
    WebhookEndpoint endpoint;
    endpoint.host = std::string(beforeColon.substr(0, beforeColon.find_first_of("/?#")));
    std::size_t at = 0;
    while (at < afterColon.size() && std::isspace(static_cast<unsigned char>(afterColon[at])))
        ++at;
    if (at < afterColon.size() && afterColon[at] == '+')
        ++at;
    long value = 0;
    const auto [end, error] = std::from_chars(afterColon.data() + at, afterColon.data() + afterColon.size(), value);
    if (error == std::errc() && value > 0 && value <= 65535)
        endpoint.port = static_cast<std::uint16_t>(value);
    return endpoint;
}

}  // namespace webhooks
