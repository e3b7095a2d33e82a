#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace utils
{

// The three parts the webhook sender cuts a receiver address into: a run without "/" or "?" (the
// host), the run between it and the port (no ":"), and ":" with the port digits.
struct WebhookAddressParts
{
    std::string host;
    std::string middle;
    std::string port;
};

// The first match of the address pattern, or nothing when the address has no ":" and digits.
std::optional<WebhookAddressParts> matchWebhookAddress(std::string_view address);

// The address rewritten with the pattern and "$1$3" (host and port), and with "$2" (the part
// between them); text outside the match is kept, as the sender always did.
std::string webhookHostAndPort(std::string_view address);
std::string webhookMiddlePart(std::string_view address);
// The address as the webhook log lines write it: scheme, host and port only ("https://host:port", or
// "https://host" when no port can be read). The path and query often carry the receiver's token, and
// user information before the host its password: neither is ever shown.
std::string webhookLogForm(std::string_view address);

}  // namespace utils
