#include "web/auth/IdentityServerClient.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/system/error_code.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/http/HttpsClientSession.h"
#include "common/http/RequestHeader.h"
#include "common/http/UrlEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/threads/StopEvent.h"
#include "common/utils/DurationText.h"
#include "common/utils/ExponentialBackoff.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextEscaping.h"
#include "web/handlers/ConsoleLinks.h"
#include "web/http/HttpReply.h"
#include "web/server/CredentialMasking.h"

namespace web
{

namespace identity_client_detail
{

constexpr std::int64_t kFirstWait = 10'000'000;     // 1 s
constexpr std::int64_t kLongestWait = 150'000'000;  // 15 s
constexpr float kWaitJitter = 0.5f;
constexpr float kWaitGrowth = 4.0f;
constexpr std::int64_t kAvailabilityAge = 60 * utils::kTicksPerSecond;
constexpr std::size_t kTraceBytes = 64 * 1024;
constexpr const char* kMask = "********";

// A request or reply body for a trace: the secrets masked (passwords, client secrets, tokens, codes) and nothing
// else, so that the discovery document's endpoints and a token reply's "token_type" stay readable.
std::string maskedBody(std::string_view body)
{
    if (body.empty())
        return {};
    if (body.front() == '{' || body.front() == '[')
        return utils::escapeForLog(maskCredentialMembers(body), kTraceBytes);
    std::string masked = requestTargetForLog("?" + std::string(body), kTraceBytes);
    return masked.substr(1);
}

// The header lines of a request text with the values of credential headers masked, then its body.
std::string maskedRequest(std::string_view text)
{
    const std::size_t headEnd = text.find("\r\n\r\n");
    const std::string_view head = text.substr(0, headEnd);
    std::string out;
    std::size_t start = 0;
    while (start <= head.size())
    {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos)
            end = head.size();
        std::string_view line = head.substr(start, end - start);
        const std::size_t colon = line.find(':');
        const std::string name(line.substr(0, colon == std::string_view::npos ? 0 : colon));
        if (colon != std::string_view::npos && (name == "Authorization" || name == "Cookie"))
            out += name + ": " + kMask;
        else
            out += line;
        out += "\r\n";
        start = end + 2;
    }
    out += "\r\n";
    if (headEnd != std::string_view::npos)
        out += maskedBody(text.substr(headEnd + 4));
    return out;
}

std::string maskedReply(const HttpReply& reply)
{
    std::string headers;
    for (const auto& [name, value] : reply.headers)
    {
        if (!headers.empty())
            headers += '\n';
        // The authorization endpoint's redirect carries the code in its query.
        if (name == "Set-Cookie")
            headers += name + ": " + kMask;
        else if (name == "Location")
            headers += name + ": " + requestTargetForLog(value, kTraceBytes);
        else
            headers += name + ": " + value;
    }
    return std::to_string(reply.status) + "\n" + headers + "\n" + maskedBody(reply.joinedContent());
}

void fillReply(const http::BufferedMessage<http::Response>& message, HttpReply& reply)
{
    reply.status = message.statusCode();
    reply.headers.assign(message.headers().begin(), message.headers().end());
    std::stable_sort(reply.headers.begin(), reply.headers.end(),
                     [](const HttpReply::Header& a, const HttpReply::Header& b) { return a.first < b.first; });
    reply.content.assign(1, message.body);
}

}  // namespace identity_client_detail

std::string identityServerFormValue(std::string_view value)
{
    // A form value keeps the same characters as a query component of the console's links.
    return percentEncodeQueryComponent(value);
}

bool IdentityServerClient::isConfigured(IReporting& reporting, const utils::ConfigurationManager& configuration)
{
    if (configuration.getBool(Configuration::kBaseSection, "Enabled", false))
    {
        const std::string section = identityServerClientSection(configuration);
        for (const char* key : {"Host", "ClientId", "ClientSecret"})
        {
            const bool present = std::string_view(key) == "ClientSecret"
                                     ? !readIdentityServerClientSecret(configuration, section).empty()
                                     : !configuration.getSectionString(section, key, "").empty();
            if (!present)
            {
                reporting.debug("Unable to find {}.{} configuration value", section, key);
                throw std::runtime_error("Unable to configure " + section);
            }
        }
        return true;
    }
    if (configuration.getBoolAtPath("Server.Cloud", false))
        throw std::runtime_error(std::string(Configuration::kBaseSection) + " need to be enabled");
    return false;
}

IdentityServerClient::IdentityServerClient(IReporting& reporting, Configuration configuration, utils::ITimeSource& time,
                                           Waiter waiter)
    : m_reporting(reporting),
      m_configuration(std::move(configuration)),
      m_time(time),
      m_waiter(waiter ? std::move(waiter)
                      : Waiter([](utils::Ticks wait) { return utils::getStopEvent().waitFor(wait.count()); })),
      m_discovery(reporting, m_configuration.discoveryRefreshInterval, time),
      m_jwks(reporting, m_configuration.jwksRefreshInterval, time)
{
    if (m_configuration.logging != 0)
    {
        const Configuration& c = m_configuration;
        trace(fmt::format("client created with host='{}' port='{}' discoveryUri='{}' discoveryRefreshInterval='{}' "
                          "jwksRefreshInterval='{}' verifyCert='{}' clientId='{}' caStorePath ='{}' "
                          "tokenRefreshInterval='{}' logging='{}' scope='{}' logoutRedirectUri='{}' "
                          "pingInterval='{}' pingUri='{}' retryCounter={} userInfoRefreshInterval='{}'",
                          c.host, c.port, c.discoveryUri, utils::formatDuration(c.discoveryRefreshInterval),
                          utils::formatDuration(c.jwksRefreshInterval), c.verifyCert, c.clientId, c.caStorePath,
                          utils::formatDuration(c.tokenRefreshInterval), c.logging, c.scope, c.logoutRedirectUri,
                          utils::formatDuration(c.pingInterval), c.pingUri, c.retryCounter,
                          utils::formatDuration(c.userInfoRefreshInterval)));
    }
}

IdentityServerClient::~IdentityServerClient() = default;

void IdentityServerClient::trace(std::string_view what)
{
    m_reporting.debug("IdentityServerClient: {}", what);
}

bool IdentityServerClient::request(std::string_view path, http::Method method, std::string_view body,
                                   std::string_view authorization, unsigned options,
                                   const std::vector<std::string>& cookies, HttpReply& reply)
{
    using namespace identity_client_detail;
    http::RequestHeader header;
    header.method = method;
    header.target = utils::escapeUrl(path);
    header.versionMajor = 1;
    header.versionMinor = 1;
    http::setHeader(header.fields, "Host", m_configuration.host);
    http::setHeader(header.fields, "Connection", "close");
    http::addCookieHeader(header.fields, cookies);
    if (!authorization.empty())
        http::setHeader(header.fields, "Authorization",
                        std::string((options & BasicAuthorization) ? "Basic " : "Bearer ") +
                            std::string(authorization));
    if (options & JsonBody)
        http::setHeader(header.fields, "Content-Type", "application/json");
    else if (options & FormBody)
        http::setHeader(header.fields, "Content-Type", "application/x-www-form-urlencoded");
    if (options & AcceptJson)
        http::setHeader(header.fields, "Accept", "application/json");
    if (!body.empty())
        http::setHeader(header.fields, "Content-Length", std::to_string(body.size()));
    const std::string text = header.toString() + std::string(body);
    if (m_configuration.logging > 1)
        m_reporting.debug("Request:\n{}", maskedRequest(text));

    utils::ExponentialBackoff backoff(kFirstWait, kLongestWait, kWaitJitter, kWaitGrowth);
    int attemptsLeft = m_configuration.retryCounter;
    bool succeeded = false;
    for (;;)
    {
        reply = HttpReply();
        if (attempt(path, text, reply))
        {
            succeeded = true;
            break;
        }
        if (--attemptsLeft < 1)
            break;
        const std::int64_t wait = backoff.nextDelay();
        m_reporting.debug("IDServer not respond. Waiting {}ms and retrying ({} attempts left)",
                          wait / utils::kTicksPerMillisecond, attemptsLeft);
        if (m_waiter(utils::Ticks(wait)))
            break;
    }
    stampAvailability(succeeded);
    if (succeeded && m_configuration.logging > 1)
        m_reporting.debug("Response:\n{}", maskedReply(reply));
    return succeeded;
}

bool IdentityServerClient::attempt(std::string_view path, const std::string& text, HttpReply& reply)
{
    std::unique_ptr<http::HttpsClientSession> session;
    try
    {
        if (m_configuration.verifyCert)
        {
            session = std::make_unique<http::HttpsClientSession>(m_reporting, m_configuration.host,
                                                                 m_configuration.port, m_configuration.caStorePath);
        }
        else
        {
            session =
                std::make_unique<http::HttpsClientSession>(m_reporting, m_configuration.host, m_configuration.port);
            SSL_CTX_set_verify(session->nativeContext(), SSL_VERIFY_NONE, nullptr);
        }
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(ReportingLevel::Info, e, "Unable to connect to IDServer({})", path);
        return false;
    }
    session->setStepDeadline(m_configuration.requestTimeout);
    boost::system::error_code error;
    bool succeeded = false;
    session->establishConnection(error);
    if (error)
    {
        m_reporting.logErrorCodeFormatted(error, ReportingLevel::Info, "Unable to connect to IDServer({})", path);
    }
    else
    {
        session->writeRequest(text, error);
        if (error)
        {
            m_reporting.logErrorCodeFormatted(error, ReportingLevel::Info, "Unable to send request to IDServer({})",
                                              path);
        }
        else
        {
            session->readReply(error);
            // A peer that closes without TLS's closing alert after a complete reply still answered.
            if (error && !session->reply().isComplete())
            {
                m_reporting.logErrorCodeFormatted(error, ReportingLevel::Info,
                                                  "Unable to receive reply from IDServer({})", path);
            }
            else
            {
                identity_client_detail::fillReply(session->reply(), reply);
                succeeded = reply.status != 500 && reply.status != 503;
            }
        }
    }
    session->close();
    return succeeded;
}

void IdentityServerClient::stampAvailability(bool available)
{
    std::lock_guard lock(m_availabilityMutex);
    m_available = available;
    m_availabilityStamp = m_time.now();
}

bool IdentityServerClient::requestEndpoint(DiscoveryEndpoint endpoint, http::Method method, std::string_view body,
                                           std::string_view authorization, unsigned options,
                                           const std::vector<std::string>& cookies, HttpReply& reply)
{
    const std::string path = m_discovery.endpointPath(endpoint);
    if (path.empty())
    {
        m_reporting.error("Unable to access IDServer({}) endpoint ", identityServerEndpointName(endpoint));
        return false;
    }
    return request(path, method, body, authorization, options, cookies, reply);
}

bool IdentityServerClient::checkRemoteConfig()
{
    const bool discovered = m_discovery.refresh([this](HttpReply& reply) {
        return request(m_configuration.discoveryUri, http::Method::Get, {}, {}, AcceptJson, {}, reply) &&
               verifyStatus(reply, 200) && verifyJsonContentType(reply);
    });
    if (!discovered)
        return false;
    return m_jwks.refresh([this](HttpReply& reply) { return fetchJwks(reply); });
}

bool IdentityServerClient::fetchJwks(HttpReply& reply)
{
    return requestEndpoint(DiscoveryEndpoint::Jwks, http::Method::Get, {}, {}, AcceptJson, {}, reply) &&
           verifyStatus(reply, 200) && verifyJsonContentType(reply);
}

bool IdentityServerClient::isAvailable()
{
    {
        std::lock_guard lock(m_availabilityMutex);
        if (m_time.now() - m_availabilityStamp <= utils::Ticks(identity_client_detail::kAvailabilityAge))
            return m_available;
    }
    HttpReply reply;
    request(m_configuration.discoveryUri, http::Method::Get, {}, {}, AcceptJson, {}, reply);
    std::lock_guard lock(m_availabilityMutex);
    return m_available;
}

bool IdentityServerClient::verifyStatus(const HttpReply& reply, int expected)
{
    if (reply.status == expected)
        return true;
    m_reporting.error("IdentityServerClient: response status {} while {} expected", reply.status, expected);
    return false;
}

bool IdentityServerClient::verifyHeader(const HttpReply& reply, std::string_view name, const std::regex& pattern,
                                        std::string& captured)
{
    for (const auto& value : reply.getHeaderValues(name))
    {
        std::smatch match;
        if (std::regex_search(value, match, pattern) && match.size() > 1)
        {
            captured = match[1].str();
            return true;
        }
    }
    m_reporting.error("IdentityServerClient: header {} didn't match", name);
    return false;
}

bool IdentityServerClient::verifyJsonContentType(const HttpReply& reply)
{
    static const std::regex json("(application/json)");
    std::string captured;
    return verifyHeader(reply, "Content-Type", json, captured);
}

bool IdentityServerClient::verifyJsonResponse(const HttpReply& reply, const Condition& condition)
{
    if (!verifyStatus(reply, 200) || !verifyJsonContentType(reply))
        return false;
    try
    {
        const auto value = reply.contentAsJson();
        if (!value)
            throw utils::JsonParserError(0, "The value can not be converted to object type");
        if (condition(value->asObject()))
            return true;
        m_reporting.error("IdentityServerClient: verify JSON response failed on checking condition");
    }
    catch (const utils::JsonParserError& e)
    {
        m_reporting.error("IdentityServerClient: verify JSON response failed. {}",
                          e.describe("verifyJsonResponse", {}));
    }
    return false;
}

std::string IdentityServerClient::issuer() const
{
    return m_discovery.issuer();
}

}  // namespace web
