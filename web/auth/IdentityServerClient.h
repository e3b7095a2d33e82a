#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "common/http/HttpMethod.h"
#include "common/utils/Ticks.h"
#include "web/auth/IdentityServerClientConfiguration.h"
#include "web/auth/IdentityServerDiscoveryDocument.h"
#include "web/auth/IdentityServerJwksDocument.h"
#include "web/auth/TokenProvider.h"

class IReporting;

namespace utils
{
class ConfigurationManager;
class ITimeSource;
class JsonObject;
}  // namespace utils

namespace web
{

class HttpReply;

// The server's client of an OpenID Connect identity server: one HTTPS request per exchange to the one
// configured host, with a bounded number of attempts, and the discovery and key documents kept fresh.
// Shared by every thread that reaches the token provider; nothing here throws for network, HTTP or
// JSON failures: they are logged and reported as false.
class IdentityServerClient
{
public:
    using Configuration = IdentityServerClientConfiguration;
    using DiscoveryEndpoint = IdentityServerEndpoint;

    enum RequestOption : unsigned
    {
        NoOptions = 0,
        JsonBody = 1,
        FormBody = 2,
        AcceptJson = 4,
        BasicAuthorization = 8,
    };

    struct Tokens
    {
        std::string idToken;
        std::string accessToken;
        std::string refreshToken;
    };

    using UserInfo = TokenProvider::UserInfo;

    struct TokenVerificationData
    {
        std::optional<std::string> certificatePem;
        std::optional<std::string> modulus;
        std::optional<std::string> exponent;
    };

    // Waits between attempts; true when the server is stopping and the request is to end at once.
    using Waiter = std::function<bool(utils::Ticks)>;
    using Condition = std::function<bool(const utils::JsonObject&)>;

    // Whether the identity server is to be used. std::runtime_error on an inconsistent configuration.
    static bool isConfigured(IReporting& reporting, const utils::ConfigurationManager& configuration);

    // Nothing is fetched here. The waiter defaults to the process's stop event.
    IdentityServerClient(IReporting& reporting, Configuration configuration, utils::ITimeSource& time,
                         Waiter waiter = {});
    ~IdentityServerClient();
    IdentityServerClient(const IdentityServerClient&) = delete;
    IdentityServerClient& operator=(const IdentityServerClient&) = delete;

    const Configuration& configuration() const noexcept { return m_configuration; }

    // Builds, sends and retries one request; true when a reply other than 500 or 503 was read.
    bool request(std::string_view path, http::Method method, std::string_view body, std::string_view authorization,
                 unsigned options, const std::vector<std::string>& cookies, HttpReply& reply);
    // request on the path that the discovery document gives for the endpoint.
    bool requestEndpoint(DiscoveryEndpoint endpoint, http::Method method, std::string_view body,
                         std::string_view authorization, unsigned options, const std::vector<std::string>& cookies,
                         HttpReply& reply);
    // Refreshes the discovery document, then the key set, when due.
    bool checkRemoteConfig();
    // The outcome of the last request, probing first when it is older than 60 s.
    bool isAvailable();

    bool verifyStatus(const HttpReply& reply, int expected);
    bool verifyHeader(const HttpReply& reply, std::string_view name, const std::regex& pattern, std::string& captured);
    bool verifyJsonContentType(const HttpReply& reply);
    bool verifyJsonResponse(const HttpReply& reply, const Condition& condition);

    // The issuer of the discovery document; empty before the first good one.
    std::string issuer() const;

    // Operations. Each logs its failure and answers false; outputs are written as the replies are read.
    bool getAuthorizationCode(std::string_view user, std::string_view password, std::string& code,
                              std::vector<std::string>& browserCookies);
    bool getTokens(std::string_view code, Tokens& tokens);
    bool getClientToken(std::string_view credential, std::string_view scope, std::string& accessToken);
    bool getFreshTokens(std::string_view refreshToken, Tokens& tokens);
    bool getUserInfo(std::string_view accessToken, UserInfo& info);
    bool ping(std::string_view sessionId, bool keepAlive, bool& userLoggedIn);
    bool endSession(std::string_view idToken);
    std::string getEndSessionUri(std::string_view idToken);
    bool getTokenSignatureVerificationData(std::string_view keyId, TokenVerificationData& data);

private:
    bool attempt(std::string_view path, const std::string& text, HttpReply& reply);
    bool fetchJwks(HttpReply& reply);
    void stampAvailability(bool available);
    const std::string& pingCredential();
    void trace(std::string_view what);

    IReporting& m_reporting;
    Configuration m_configuration;
    utils::ITimeSource& m_time;
    Waiter m_waiter;
    IdentityServerDiscoveryDocument m_discovery;
    IdentityServerJwksDocument m_jwks;

    std::mutex m_availabilityMutex;
    bool m_available = false;
    utils::TimePoint m_availabilityStamp{};

    std::once_flag m_pingCredentialOnce;
    std::string m_pingCredential;
};

// The identity server's cookies of a login reply ("Set-Cookie" values holding "idsrv") re-scoped for the
// browser to the parent domain of the host; none when the host has fewer than two dots.
std::vector<std::string> identityServerCookiesForBrowser(std::string_view host,
                                                         const std::vector<std::string>& setCookieValues);

// application/x-www-form-urlencoded value: everything but ALPHA, DIGIT and "-._~" becomes %XX.
std::string identityServerFormValue(std::string_view value);

}  // namespace web
