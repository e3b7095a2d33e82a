#include "web/auth/IdentityServerDiscoveryDocument.h"

#include <mutex>
#include <string>

#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"

namespace web
{

namespace identity_discovery_detail
{

constexpr std::array<std::string_view, kIdentityServerEndpointCount> EndpointNames = {
    "authorization_endpoint",
    "token_endpoint",
    "userinfo_endpoint",
    "end_session_endpoint",
    "check_session_iframe",
    "revocation_endpoint",
    "introspection_endpoint",
    "device_authorization_endpoint",
    "jwks_uri",
};

}  // namespace identity_discovery_detail

std::string_view identityServerEndpointName(IdentityServerEndpoint endpoint) noexcept
{
    const auto index = static_cast<std::size_t>(endpoint);
    return index < kIdentityServerEndpointCount ? identity_discovery_detail::EndpointNames[index] : std::string_view();
}

std::string IdentityServerDiscoveryDocument::endpointPath(IdentityServerEndpoint endpoint) const
{
    const auto index = static_cast<std::size_t>(endpoint);
    std::lock_guard lock(m_mutex);
    return m_loaded && index < kIdentityServerEndpointCount ? m_paths[index] : std::string();
}

std::string IdentityServerDiscoveryDocument::issuer() const
{
    std::lock_guard lock(m_mutex);
    return m_issuer;
}

bool IdentityServerDiscoveryDocument::update(const std::shared_ptr<utils::JsonValue>& value)
{
    if (!value)
        return false;
    std::string issuer;
    std::array<std::string, kIdentityServerEndpointCount> paths;
    try
    {
        utils::JsonObject::getString(value, "issuer", issuer);
        for (std::size_t index = 0; index < kIdentityServerEndpointCount; ++index)
        {
            const std::string name(identity_discovery_detail::EndpointNames[index]);
            std::string url;
            utils::JsonObject::getString(value, name.c_str(), url);
            // Requests go to the configured host only, so an endpoint is kept as its path below the
            // issuer; one that does not start with the issuer's exact text names another server and
            // the whole document is refused.
            if (url.size() < issuer.size() || url.compare(0, issuer.size(), issuer) != 0)
                throw utils::JsonParserError(0, "The endpoint " + name + " is not below the issuer " + issuer);
            // An issuer that ends in '/' keeps that slash for the path.
            const std::size_t cut = !issuer.empty() && issuer.back() == '/' ? issuer.size() - 1 : issuer.size();
            std::string path = url.substr(cut);
            if (path.empty() || path.front() != '/')
                throw utils::JsonParserError(0, "The endpoint " + name + " is not below the issuer " + issuer);
            paths[index] = std::move(path);
        }
    }
    catch (const utils::JsonParserError& e)
    {
        m_reporting.error("{}", e.describe("Unable to get discovery document value", {}));
        return false;
    }
    m_issuer = std::move(issuer);
    m_paths = std::move(paths);
    m_loaded = true;
    m_reporting.info("Discovery document updated");
    return true;
}

bool IdentityServerDiscoveryDocument::isValid() const
{
    return m_loaded;
}

}  // namespace web
