#pragma once

#include <array>
#include <string>
#include <string_view>

#include "web/auth/IdentityServerDocument.h"

namespace web
{

// The endpoints of the identity server's OpenID Connect discovery document, by number.
enum class IdentityServerEndpoint : int
{
    Authorization = 0,
    Token = 1,
    UserInfo = 2,
    EndSession = 3,
    CheckSessionIframe = 4,
    Revocation = 5,
    Introspection = 6,
    DeviceAuthorization = 7,
    Jwks = 8,
};

inline constexpr std::size_t kIdentityServerEndpointCount = 9;

// The member name of an endpoint, as its messages name it.
std::string_view identityServerEndpointName(IdentityServerEndpoint endpoint) noexcept;

// The discovery document: the path of each endpoint on the identity server, and its issuer.
class IdentityServerDiscoveryDocument : public IdentityServerDocument
{
public:
    using IdentityServerDocument::IdentityServerDocument;

    // The endpoint's path; empty when the document lacks it.
    std::string endpointPath(IdentityServerEndpoint endpoint) const;
    // The issuer that tokens must name; empty before the first good document.
    std::string issuer() const;

protected:
    bool update(const std::shared_ptr<utils::JsonValue>& value) override;
    bool isValid() const override;

private:
    std::string m_issuer;
    std::array<std::string, kIdentityServerEndpointCount> m_paths;
    bool m_loaded = false;
};

}  // namespace web
