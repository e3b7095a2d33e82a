#pragma once

#include <string>

namespace vq::server::connect_integration
{

// Who a connect call runs for: the access token its "authorization" metadata carried, as the public API
// handlers take it. Empty for the caller that the authenticator of a server without caller checks admits,
// who names no user. The text is a secret: it is never logged.
struct ConnectCaller
{
    std::string token;

    bool namesUser() const noexcept { return !token.empty(); }
};

}  // namespace vq::server::connect_integration
