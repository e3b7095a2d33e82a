#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace webhooks
{

// The HTTP request that carries one body to a receiver: "POST", the path of the address as target,
// the headers in byte order of their names, then the body. The address decides only host, port and
// path; a CR or LF that would reach the request head makes it throw std::runtime_error.
std::string buildWebhookRequest(std::string_view address, std::string_view hookId, std::string_view body);

// Where to connect for an address split at its ":": the host (the first part cut before "/", "?" or
// "#") and the port (the leading number of the second part; 443 when there is none or it is no port).
struct WebhookEndpoint
{
    std::string host;
    std::uint16_t port = 443;
};
WebhookEndpoint webhookEndpoint(std::string_view beforeColon, std::string_view afterColon);

}  // namespace webhooks
