// The operations of IdentityServerClient: login, code and token grants, user information, keep-alive
// pings, end of session and the key material that verifies the identity server's tokens.
#include <algorithm>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors/LogCaught.h"
#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/localization/Language.h"
#include "common/reporting/IReporting.h"
#include "common/utils/Base64.h"
#include "common/utils/Base64Url.h"
#include "common/utils/TextEscaping.h"
#include "web/auth/IdentityServerClient.h"
#include "web/http/HttpReply.h"

namespace web
{

namespace identity_operations_detail
{

constexpr const char* kLoginPath = "/api/login/pwd";
constexpr std::int64_t kLoginSucceeded = 10;

// One form field or JSON member of a request body.
struct BodyItem
{
    std::string name;
    std::string value;
    bool isBool = false;
    bool boolValue = false;
};

// Every value is percent-encoded, so a '&', '=' or '+' in a code, a secret or a token cannot end its field.
std::string formBody(const std::vector<BodyItem>& items)
{
    std::string body;
    for (const auto& item : items)
    {
        if (!body.empty())
            body += '&';
        body += item.name + "=" + identityServerFormValue(item.value);
    }
    return body;
}

std::string jsonBody(const std::vector<BodyItem>& items)
{
    std::string body = "{";
    for (const auto& item : items)
    {
        if (body.size() > 1)
            body += ',';
        body += "\"" + utils::jsonEscaped(item.name) + "\":";
        if (item.isBool)
            body += item.boolValue ? "true" : "false";
        else
            body += "\"" + utils::jsonEscaped(item.value) + "\"";
    }
    return body + "}";
}

std::string requiredString(const utils::JsonObject& object, const char* name)
{
    auto member = object.find(name);
    if (!member)
        throw utils::JsonParserError(object.line(), std::string("The requested field can not be found: ") + name);
    return member->asString();
}

// The code of a redirect's query: the exact parameter "code", decoded, as the token request encodes it
// again.
const std::regex& codePattern()
{
    static const std::regex pattern("[?&]code=([^&#]+)");
    return pattern;
}

const std::regex& redirectPathPattern()
{
    static const std::regex pattern(R"(https?:\/\/[^\/]*(\/.*))");
    return pattern;
}

bool readTokens(const utils::JsonObject& object, IdentityServerClient::Tokens& tokens)
{
    tokens.idToken = requiredString(object, "id_token");
    tokens.accessToken = requiredString(object, "access_token");
    tokens.refreshToken = requiredString(object, "refresh_token");
    return true;
}

std::string pemCertificate(const std::string& base64)
{
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    // Lines of 64 characters, as PEM readers expect them.
    for (std::size_t i = 0; i < base64.size(); i += 64)
        pem += base64.substr(i, 64) + "\n";
    return pem + "-----END CERTIFICATE-----\n";
}

}  // namespace identity_operations_detail

std::vector<std::string> identityServerCookiesForBrowser(std::string_view host,
                                                         const std::vector<std::string>& setCookieValues)
{
    const std::size_t last = host.rfind('.');
    const std::size_t secondLast =
        last == std::string_view::npos || last == 0 ? std::string_view::npos : host.rfind('.', last - 1);
    if (secondLast == std::string_view::npos)
        return {};
    const std::string domain(host.substr(secondLast));
    std::vector<std::string> cookies;
    for (const auto& value : setCookieValues)
    {
        if (value.find("idsrv") == std::string::npos)
            continue;
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (;;)
        {
            const std::size_t end = value.find(';', start);
            parts.push_back(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        for (auto part = parts.begin(); part != parts.end(); ++part)
        {
            std::string lower = *part;
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            if (lower.find("domain") != std::string::npos)
            {
                parts.erase(part);
                break;
            }
        }
        parts.push_back("Domain=" + domain);
        std::string joined;
        for (const auto& part : parts)
            joined += (joined.empty() ? "" : ";") + part;
        cookies.push_back(std::move(joined));
    }
    return cookies;
}

bool IdentityServerClient::getAuthorizationCode(std::string_view user, std::string_view password, std::string& code,
                                                std::vector<std::string>& browserCookies)
{
    using namespace identity_operations_detail;
    if (m_configuration.logging != 0)
        trace(fmt::format("getAuthorizationCode user='{}'", user));
    if (!checkRemoteConfig())
        return false;
    const std::string authorizeQuery = formBody({{"client_id", m_configuration.clientId},
                                                 {"response_type", "code"},
                                                 {"scope", m_configuration.scope},
                                                 {"redirect_uri", m_configuration.redirectUri}});
    HttpReply login;
    const std::string loginBody = jsonBody({{"email", std::string(user)},
                                            {"password", std::string(password)},
                                            {"returnUrl", "/connect/authorize?" + authorizeQuery}});
    if (!request(kLoginPath, http::Method::Post, loginBody, {}, JsonBody | AcceptJson, {}, login) ||
        !verifyJsonResponse(login, [](const utils::JsonObject& object) {
            auto type = object.find("responseType");
            if (!type)
                throw utils::JsonParserError(object.line(), "The requested field can not be found: responseType");
            return type->asInt() == kLoginSucceeded;
        }))
    {
        return false;
    }
    browserCookies = identityServerCookiesForBrowser(m_configuration.host, login.getHeaderValues("Set-Cookie"));
    if (std::count(m_configuration.host.begin(), m_configuration.host.end(), '.') < 2)
        m_reporting.debug("Unable to get cookie domain for host {}", m_configuration.host);

    HttpReply authorize;
    std::string encoded;
    if (!requestEndpoint(DiscoveryEndpoint::Authorization, http::Method::Post, authorizeQuery, {}, FormBody,
                         login.getCookies(), authorize) ||
        !verifyStatus(authorize, 302) || !verifyHeader(authorize, "Location", codePattern(), encoded))
    {
        return false;
    }
    auto decoded = utils::urlDecode(encoded);
    if (!decoded || decoded->empty())
    {
        m_reporting.error("IdentityServerClient: header {} didn't match", "Location");
        return false;
    }
    code = std::move(*decoded);
    return true;
}

bool IdentityServerClient::getTokens(std::string_view code, Tokens& tokens)
{
    using namespace identity_operations_detail;
    if (m_configuration.logging != 0)
        trace("getTokens");
    if (!checkRemoteConfig())
        return false;
    const std::string body = formBody({{"client_id", m_configuration.clientId},
                                       {"client_secret", m_configuration.clientSecret},
                                       {"grant_type", "authorization_code"},
                                       {"code", std::string(code)},
                                       {"redirect_uri", m_configuration.redirectUri}});
    HttpReply reply;
    return requestEndpoint(DiscoveryEndpoint::Token, http::Method::Post, body, {}, FormBody | AcceptJson, {}, reply) &&
           verifyJsonResponse(reply, [&tokens](const utils::JsonObject& object) { return readTokens(object, tokens); });
}

bool IdentityServerClient::getClientToken(std::string_view credential, std::string_view scope, std::string& accessToken)
{
    using namespace identity_operations_detail;
    if (m_configuration.logging != 0)
        trace("getClientToken");
    if (!checkRemoteConfig())
        return false;
    const std::string body = formBody({{"grant_type", "client_credentials"}, {"scope", std::string(scope)}});
    HttpReply reply;
    return requestEndpoint(DiscoveryEndpoint::Token, http::Method::Post, body, credential,
                           BasicAuthorization | FormBody | AcceptJson, {}, reply) &&
           verifyJsonResponse(reply, [&accessToken](const utils::JsonObject& object) {
               accessToken = requiredString(object, "access_token");
               return true;
           });
}

bool IdentityServerClient::getFreshTokens(std::string_view refreshToken, Tokens& tokens)
{
    using namespace identity_operations_detail;
    if (m_configuration.logging != 0)
        trace("getFreshTokens");
    if (!checkRemoteConfig())
        return false;
    const std::string body = formBody({{"client_id", m_configuration.clientId},
                                       {"client_secret", m_configuration.clientSecret},
                                       {"grant_type", "refresh_token"},
                                       {"refresh_token", std::string(refreshToken)},
                                       {"scope", m_configuration.scope}});
    HttpReply reply;
    return requestEndpoint(DiscoveryEndpoint::Token, http::Method::Post, body, {}, FormBody | AcceptJson, {}, reply) &&
           verifyJsonResponse(reply, [&tokens](const utils::JsonObject& object) { return readTokens(object, tokens); });
}

bool IdentityServerClient::getUserInfo(std::string_view accessToken, UserInfo& info)
{
    using namespace identity_operations_detail;
    if (m_configuration.logging != 0)
        trace("getUserInfo");
    if (!checkRemoteConfig())
        return false;
    HttpReply reply;
    return requestEndpoint(DiscoveryEndpoint::UserInfo, http::Method::Get, {}, accessToken, AcceptJson, {}, reply) &&
           verifyJsonResponse(reply, [&info](const utils::JsonObject& object) {
               info.loginPublicId = requiredString(object, "login_public_id");
               info.name = requiredString(object, "name");
               info.email = requiredString(object, "email");
               info.languageId = Localization::EN_US;
               if (auto locale = object.find("locale"); locale && locale->isString())
                   info.languageId = utils::parseLanguageCode(locale->text()).value_or(Localization::EN_US);
               return true;
           });
}

const std::string& IdentityServerClient::pingCredential()
{
    std::call_once(m_pingCredentialOnce, [this] {
        m_pingCredential = utils::encodeBase64(m_configuration.clientId + ":" + m_configuration.clientSecret);
    });
    return m_pingCredential;
}

bool IdentityServerClient::ping(std::string_view sessionId, bool keepAlive, bool& userLoggedIn)
{
    using namespace identity_operations_detail;
    if (m_configuration.logging != 0)
        trace(fmt::format("ping sessionId='{}', keepAlive={}", sessionId, keepAlive));
    BodyItem alive{"KeepAlive", {}, true, keepAlive};
    const std::string body = jsonBody({{"UserSessionId", std::string(sessionId)}, alive});
    HttpReply reply;
    return request(m_configuration.pingUri, http::Method::Post, body, pingCredential(),
                   BasicAuthorization | JsonBody | AcceptJson, {}, reply) &&
           verifyJsonResponse(reply, [&userLoggedIn](const utils::JsonObject& object) {
               auto member = object.find("userLoggedIn");
               if (!member)
                   throw utils::JsonParserError(object.line(), "The requested field can not be found: userLoggedIn");
               userLoggedIn = member->asBool();
               return true;
           });
}

bool IdentityServerClient::endSession(std::string_view idToken)
{
    using namespace identity_operations_detail;
    if (m_configuration.logging != 0)
        trace("endSession");
    if (!checkRemoteConfig())
        return false;
    const std::string body = formBody(
        {{"id_token_hint", std::string(idToken)}, {"post_logout_redirect_uri", m_configuration.logoutRedirectUri}});
    HttpReply first;
    std::string path;
    if (!requestEndpoint(DiscoveryEndpoint::EndSession, http::Method::Post, body, {}, FormBody | AcceptJson, {},
                         first) ||
        !verifyStatus(first, 302) || !verifyHeader(first, "Location", redirectPathPattern(), path))
    {
        return false;
    }
    HttpReply second;
    return request(path, http::Method::Get, {}, {}, NoOptions, first.getCookies(), second) && verifyStatus(second, 302);
}

std::string IdentityServerClient::getEndSessionUri(std::string_view idToken)
{
    using namespace identity_operations_detail;
    if (m_configuration.logging != 0)
        trace("getEndSessionUri");
    const std::string path = m_discovery.endpointPath(DiscoveryEndpoint::EndSession);
    if (path.empty())
    {
        m_reporting.error("Unable to access IDServer({}) endpoint ",
                          identityServerEndpointName(DiscoveryEndpoint::EndSession));
        return {};
    }
    return fmt::format("https://{}:{}{}?{}", m_configuration.host, m_configuration.port, path,
                       formBody({{"id_token_hint", std::string(idToken)},
                                 {"post_logout_redirect_uri", m_configuration.logoutRedirectUri}}));
}

bool IdentityServerClient::getTokenSignatureVerificationData(std::string_view keyId, TokenVerificationData& data)
{
    using namespace identity_operations_detail;
    if (m_configuration.logging != 0)
        trace(fmt::format("getTokenSignatureVerificationData kid='{}'", keyId));
    if (!checkRemoteConfig())
        return false;
    const std::string id(keyId);
    auto key = m_jwks.findKey(id);
    if (!key)
    {
        // A key id we have not seen is most likely a key the identity server has just rotated in: look at
        // its key set again, though not more often than the minimum interval allows.
        m_jwks.refreshEarly([this](HttpReply& reply) { return fetchJwks(reply); },
                            m_configuration.jwksMinimumRefreshInterval);
        key = m_jwks.findKey(id);
    }
    if (!key)
    {
        m_reporting.info("Unable to get token verification data for key {}", keyId);
        return false;
    }
    if (key->certificate)
        data.certificatePem = pemCertificate(*key->certificate);
    if (key->n && key->e)
    {
        try
        {
            data.modulus = base64::decodeUrl(*key->n);
            data.exponent = base64::decodeUrl(*key->e);
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(m_reporting, "Unable to decode token verification data");
            data.modulus.reset();
            data.exponent.reset();
            return data.certificatePem.has_value();
        }
    }
    return true;
}

}  // namespace web
