#pragma once

#include <cstdint>
#include <string>

namespace utils
{
class ConfigurationManager;
}
namespace utils
{
class CredentialsStore;
}

namespace http
{

// The one HTTP proxy of the outbound clients. A default record is a disabled proxy; users look at the
// other fields only when `enabled` is set. The password is a secret: never log it.
struct ProxySettings
{
    std::string address;
    std::uint16_t port = 0;
    bool enabled = false;
    std::string user;
    std::string password;
    bool useDirectConnectionIfServerNotAvailable = false;
};

// Reads section "Proxy" and the stored proxy credentials afresh; never throws. `service` tells who asks
// (1 for most callers) and does not change what is read.
ProxySettings readProxySettings(const utils::ConfigurationManager& configuration, int service);
// The same with the credential store given (tests use a store of their own).
ProxySettings readProxySettings(const utils::ConfigurationManager& configuration, int service,
                                utils::CredentialsStore& credentials);

}  // namespace http
