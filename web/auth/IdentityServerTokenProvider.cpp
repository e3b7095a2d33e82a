/*
 * Logs users in through the identity server's client and tracks their sessions in memory, each
 * under the session id its token carries. A token is checked by signature first, with a key cached
 * by key id, and then by claims; only after that does createToken or registerToken store a
 * session. Later calls find the record through findSession and lock its own mutex, often across a
 * request to the identity server, so calls for one session wait for each other while other
 * sessions go on. A closed record stays in the map until purgeSessions removes it after its
 * expiry.
 */
#include "web/auth/IdentityServerTokenProvider.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonEscape.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TimestampText.h"
#include "common/utils/UuidText.h"
#include "web/auth/AuthenticationInfo.h"
#include "web/auth/JwsSigning.h"
#include "web/auth/SessionForLog.h"
#include "web/http/HttpReply.h"

namespace web
{

namespace identity_provider_detail
{

std::string sessionText(const jwt::Token::SessionUuid& session)
{
    return sessionForLog(utils::toUuidString(session));
}

// "aud" is a string or a list of strings.
bool audienceNames(const jwt::Claims& claims, const std::string& audience)
{
    // The list form is tried before the single string. A token with neither form names no audience
    // and is refused by verifyClaims.
    if (auto list = claims.getOptional<std::vector<std::string>>("aud"))
        return std::find(list->begin(), list->end(), audience) != list->end();
    if (auto single = claims.getOptional<std::string>("aud"))
        return *single == audience;
    return false;
}

std::shared_ptr<evp_pkey_st> keyOfCertificate(const std::string& pem)
{
    // The BIO only reads the bytes of pem and does not copy them, so it has to be freed while pem
    // still exists. The parsed certificate no longer depends on it.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio)
        return {};
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!certificate)
        return {};
    // X509_get_pubkey gives back a reference of its own, so the certificate can be freed at once.
    // The shared pointer then owns that reference.
    EVP_PKEY* key = X509_get_pubkey(certificate);
    X509_free(certificate);
    if (!key)
        return {};
    return std::shared_ptr<evp_pkey_st>(key, jws::PublicKeyDeleter());
}

}  // namespace identity_provider_detail

IdentityServerTokenProvider::IdentityServerTokenProvider(IReporting& reporting,
                                                         const utils::ConfigurationManager& configuration,
                                                         utils::ITimeSource& time,
                                                         IdentityServerClient::Configuration clientConfiguration,
                                                         IdentityServerClient::Waiter waiter)
    : TokenProviderBase(reporting, configuration, time, utils::Ticks(kDefaultPurgeInterval)),
      m_client(reporting, std::move(clientConfiguration), time, std::move(waiter))
{
}

IdentityServerTokenProvider::~IdentityServerTokenProvider() = default;

IdentityServerTokenProvider::SessionPtr IdentityServerTokenProvider::findSession(const SessionUuid& session) const
{
    // Copying the shared pointer out lets the caller lock and use the record after the visit ends,
    // even if a purge erases it from the map meanwhile.
    SessionPtr found;
    m_sessions.visit(session, [&found](const SessionPtr& record) { found = record; });
    return found;
}

jwt::Token IdentityServerTokenProvider::parseAccessToken(const std::string& text) const
{
    // The error names no token text: tokens are credentials.
    try
    {
        // A constructor that throws and a token without text or claims both end at the one Error
        // below.
        jwt::Token token(text);
        if (!token.text().empty() && token.hasClaims())
            return token;
    }
    catch (const std::exception&)
    {
    }
    throw Error("Malformed access token");
}

jwt::Token IdentityServerTokenProvider::createToken(const AuthenticationInfo& info)
{
    std::string code;
    std::vector<std::string> cookies;
    bool withCookies = false;
    // A login by name and password first obtains a code and the identity server's cookies. In a
    // token login the given token is itself the code, and there are no cookies.
    if (const auto* credentials = std::get_if<CredentialsLogin>(&info.method))
    {
        if (!m_client.getAuthorizationCode(credentials->username, credentials->password, code, cookies))
            throw Error("Unable to get authorization code from IDServer");
        withCookies = true;
    }
    else
    {
        code = std::get<TokenLogin>(info.method).token;
    }
    IdentityServerClient::Tokens tokens;
    if (!m_client.getTokens(code, tokens))
        throw Error("Unable to get access token from IDServer");
    jwt::Token token = parseAccessToken(tokens.accessToken);
    // Both tokens must be the identity server's, issued to us and still valid, before a session opens.
    verifyToken(token);
    if (!tokens.idToken.empty())
    {
        const jwt::Token identity = parseAccessToken(tokens.idToken);
        verifyToken(identity);
        // verifyToken has already compared the configured audience; this second pass also requires
        // the ID token to name our client id.
        verifyClaims(identity, m_client.configuration().clientId);
    }
    const utils::TimePoint now = m_time.now();
    // verifyClaims only makes sure that the expiry can be read, so the comparison with the clock
    // happens here. A token that expires exactly now is refused.
    if (token.getExpTime() <= now)
        throw Error("Access token from IDServer has expired");

    // The record is filled completely before it enters the map, so no other thread can see it half
    // set and its mutex need not be taken.
    auto session = std::make_shared<Session>();
    session->idToken = std::move(tokens.idToken);
    session->accessToken = tokens.accessToken;
    session->refreshToken = std::move(tokens.refreshToken);
    session->user = token.getUserUuid();
    session->expiresAt = token.getExpTime();
    session->keepAlive = true;
    session->lastPing = now;
    // Without cookies the logout has to go through the browser: closeTokenSession then hands out a
    // logout URL, and closeSession does not call endSession.
    session->logoutByRedirect = !withCookies;
    session->cookies = std::move(cookies);
    m_sessions.insertOrAssign(token.getSessionUuid(), std::move(session));
    return token;
}

jwt::Token IdentityServerTokenProvider::createUserToken(const UserUuid&, utils::Ticks, const std::string&,
                                                        const std::vector<std::string>&,
                                                        const std::optional<std::string>&, Localization::Language)
{
    // Users log in at the identity server, so a token cannot be made here from a user's uuid
    // alone.
    throw Error("Unable to create token for user's uuid");
}

void IdentityServerTokenProvider::registerToken(const jwt::Token& token)
{
    // The request gate signs a token on before it verifies it: a forged token must neither reach the
    // identity server nor leave a session behind, least of all one with an expiry of its own choosing.
    verifyToken(token);
    // Only a definite answer that the user is logged out refuses the token. If the ping itself
    // fails, registration goes on.
    if (auto userSession = token.claims().getOptional<std::string>("user_session_id"))
    {
        bool loggedIn = true;
        if (m_client.ping(*userSession, false, loggedIn) && !loggedIn)
            throw Error("Unable to register token for closed user session " + *userSession);
    }
    const utils::TimePoint now = m_time.now();
    auto fresh = std::make_shared<Session>();
    fresh->accessToken = token.text();
    fresh->user = token.getUserUuid();
    fresh->expiresAt = token.getExpTime();
    fresh->lastPing = now;
    const SessionUuid& sessionId = token.getSessionUuid();
    for (;;)
    {
        // Another thread may insert the session between this lookup and the insert below. In that
        // case the visitor hands over that thread's record, and the code continues with it as if
        // it had been found here.
        SessionPtr present = findSession(sessionId);
        if (!present)
        {
            if (m_sessions.insertOrVisit(sessionId, fresh, [&present](SessionPtr& record) { present = record; }))
                return;
        }
        // The closed flag is read under the record's lock, because isTokenActive and closeSession
        // set it under the same lock. A token of a closed session thus cannot revive it while the
        // record remains.
        std::lock_guard lock(present->mutex);
        if (present->closed)
            throw Error("Unable to register token for recently closed session " +
                        identity_provider_detail::sessionText(sessionId));
        // A record is only ever replaced by a record of the same user, so the purge can count users
        // without waiting for a record that is busy.
        if (present->user != fresh->user)
        {
            m_sessions.insertOrAssign(sessionId, fresh);
            return;
        }
        // The registered token arrives without an ID token, refresh token or cookies, so those of
        // the earlier login are dropped rather than paired with it. With the refresh token empty,
        // refreshToken leaves tokens of this session as they are.
        present->idToken.clear();
        present->accessToken = fresh->accessToken;
        present->refreshToken.clear();
        present->expiresAt = fresh->expiresAt;
        present->keepAlive = true;
        present->lastPing = now;
        present->logoutByRedirect = false;
        present->cookies.clear();
        return;
    }
}

jwt::Token IdentityServerTokenProvider::createClientToken(std::string_view credential, std::string_view scope)
{
    std::string accessToken;
    if (!m_client.getClientToken(credential, scope, accessToken))
        throw Error("Unable to get client token from IDServer");
    // A client token opens no session: nothing is put in the map, and renewing it later takes the
    // credential again.
    return parseAccessToken(accessToken);
}

TokenProvider::UserInfo IdentityServerTokenProvider::getUserInfo(const jwt::Token& token)
{
    // A token with API scope stands for a client, not a user, so the answer is put together
    // locally from its uuid and configured name, without asking the identity server.
    if (token.isApiScope())
        return {
            utils::toUuidString(token.getUserUuid()), getClientName(m_configuration, token), {}, Localization::EN_US};
    UserInfo info;
    if (!m_client.getUserInfo(token.text(), info))
        throw Error("Unable to get user info from IDServer");
    return info;
}

bool IdentityServerTokenProvider::refreshToken(jwt::Token& token)
{
    const utils::TimePoint now = m_time.now();
    const utils::TimePoint expiry = token.getExpTime();
    // With an interval of 60 seconds, a token that has 61 seconds left is returned unchanged and
    // one with 60 goes on to be refreshed.
    if (expiry - now > m_client.configuration().tokenRefreshInterval)
        return false;
    SessionPtr session = findSession(token.getSessionUuid());
    if (!session)
        throw Error("Unable to refresh token by IDServer");
    std::lock_guard lock(session->mutex);
    if (session->refreshToken.empty())
        return false;
    // The record stays locked during the request to the identity server. If two requests hold
    // tokens expiring at 100, the first refreshes to 400; the second then gets the lock, sees 400
    // > 100 and takes the stored token without a request of its own.
    if (session->expiresAt > expiry)
    {
        // Another request of this session has refreshed it already.
        token = jwt::Token(session->accessToken);
        return true;
    }
    IdentityServerClient::Tokens tokens;
    if (m_client.getFreshTokens(session->refreshToken, tokens))
    {
        // The new token is parsed and verified before anything in the record changes. If either
        // step throws, the session keeps its previous set of tokens.
        jwt::Token fresh = parseAccessToken(tokens.accessToken);
        verifyToken(fresh);
        // The tokens and the expiry are replaced together under the lock, so the next refresh uses
        // the refresh token that came with this access token.
        session->idToken = std::move(tokens.idToken);
        session->accessToken = std::move(tokens.accessToken);
        session->refreshToken = std::move(tokens.refreshToken);
        session->expiresAt = fresh.getExpTime();
        token = std::move(fresh);
        return true;
    }
    // A failed refresh is tolerated while the old token is still valid, and a later request tries
    // again. Once it has expired, the failure becomes an Error.
    if (expiry > now)
        return false;
    throw Error("Unable to refresh token by IDServer");
}

bool IdentityServerTokenProvider::refreshClientToken(jwt::Token& token, std::string_view credential,
                                                     std::string_view scope)
{
    const utils::TimePoint now = m_time.now();
    const utils::TimePoint expiry = token.getExpTime();
    // The timing is that of refreshToken, but there is no session or refresh token to use: a new
    // token is requested with the caller's credential, and the old one is overwritten only on
    // success.
    if (expiry - now > m_client.configuration().tokenRefreshInterval)
        return false;
    std::string accessToken;
    if (m_client.getClientToken(credential, scope, accessToken))
    {
        token = parseAccessToken(accessToken);
        return true;
    }
    if (expiry > now)
        return false;
    throw Error("Unable to get fresh client token from IDServer");
}

IdentityServerTokenProvider::KeyPtr IdentityServerTokenProvider::findKey(const std::string& keyId) const
{
    // A shared lock lets verifications with known keys run side by side. The returned pointer
    // keeps the key alive after the lock is released.
    std::shared_lock lock(m_keysMutex);
    auto found = m_keys.find(keyId);
    return found == m_keys.end() ? KeyPtr() : found->second;
}

IdentityServerTokenProvider::KeyPtr IdentityServerTokenProvider::fetchKey(const std::string& keyId)
{
    IdentityServerClient::TokenVerificationData data;
    if (!m_client.getTokenSignatureVerificationData(keyId, data))
        throw Error("Unable to get token verification data from IDServer");
    KeyPtr key;
    // Modulus and exponent are preferred. The certificate is used when either is absent or no key
    // can be built from them.
    if (data.modulus && data.exponent)
    {
        // Ownership passes from the unique pointer to a shared one that frees the key with
        // PublicKeyDeleter. A null result stays null and leads to the certificate.
        key = KeyPtr(jws::makeRsaPublicKey(*data.modulus, *data.exponent).release(), jws::PublicKeyDeleter());
        if (key)
            m_reporting.info("Token signature public key {} obtained from modulus and exponent", keyId);
    }
    if (!key && data.certificatePem)
    {
        key = identity_provider_detail::keyOfCertificate(*data.certificatePem);
        if (key)
            m_reporting.info("Token signature public key {} obtained from the certificate", keyId);
    }
    if (!key)
        throw Error("Unable to get public key from IDServer");
    return key;
}

void IdentityServerTokenProvider::verifySignature(const std::string& text, evp_pkey_st& key) const
{
    try
    {
        // The callback checks the signature over the signing input with the given key. Any
        // standard exception raised on the way leaves as Error, the type the other checks in
        // verifyToken throw.
        jws::verify(text, [&key](std::string_view input, std::string_view signature) {
            return jws::verifyRsaSha256(key, input, signature);
        });
    }
    catch (const std::exception& e)
    {
        throw Error(e.what());
    }
}

// The audience is a parameter because an access token is checked against the configured audience
// and an ID token against the client id as well.
void IdentityServerTokenProvider::verifyClaims(const jwt::Token& token, const std::string& audience) const
{
    try
    {
        // These results are dropped on purpose: the calls throw when a value cannot be read. After
        // this check createToken and registerToken can read the same values without handling
        // errors of their own.
        token.getUserUuid();
        token.getSessionUuid();
        token.getExpTime();
    }
    catch (const std::exception& e)
    {
        throw Error(e.what());
    }
    const jwt::Claims& claims = token.claims();
    const std::string issuer = m_client.issuer();
    const auto tokenIssuer = claims.getOptional<std::string>("iss");
    // While the issuer is not yet known it is empty, and every token is refused.
    if (issuer.empty() || !tokenIssuer || *tokenIssuer != issuer)
        throw Error("Token is not issued by the identity server");
    if (!identity_provider_detail::audienceNames(claims, audience))
        throw Error("Token is not meant for this server");
    // An API client's token names that client as its authorised party; every other token must name us.
    if (!token.isApiScope())
        if (auto party = claims.getOptional<std::string>("azp"); party && *party != m_client.configuration().clientId)
            throw Error("Token is authorised for another client");
}

void IdentityServerTokenProvider::verifyToken(const jwt::Token& token)
{
    std::string keyId;
    try
    {
        keyId = token.getKeyId();
    }
    catch (const std::exception& e)
    {
        throw Error(e.what());
    }
    // The usual path: with a known key id neither the fetch mutex nor the network is involved.
    KeyPtr key = findKey(keyId);
    if (key)
    {
        verifySignature(token.text(), *key);
    }
    else
    {
        std::lock_guard fetching(m_keyFetchMutex);
        // The key is looked up again because the thread that held the fetch mutex before this one
        // may just have stored it.
        key = findKey(keyId);
        if (key)
        {
            verifySignature(token.text(), *key);
        }
        else
        {
            key = fetchKey(keyId);
            // The key is kept only once a token has passed with it.
            verifySignature(token.text(), *key);
            // The exclusive lock covers the insertion alone. The fetch and the signature check are
            // already done, so readers in findKey do not wait for the network.
            std::unique_lock lock(m_keysMutex);
            m_keys.emplace(keyId, key);
        }
    }
    verifyClaims(token, m_client.configuration().audience);
}

bool IdentityServerTokenProvider::updateSession(const jwt::Token& token)
{
    SessionPtr session = findSession(token.getSessionUuid());
    if (!session)
        return false;
    const utils::TimePoint expiry = token.getExpTime();
    std::lock_guard lock(session->mutex);
    // The expiry never moves back: a token expiring at 300 leaves a record at 500 unchanged, while
    // one expiring at 700 raises it and so delays the purge.
    session->expiresAt = std::max(session->expiresAt, expiry);
    return true;
}

bool IdentityServerTokenProvider::isTokenActive(const jwt::Token& token, bool keepAlive)
{
    const utils::TimePoint now = m_time.now();
    const SessionUuid& sessionId = token.getSessionUuid();
    SessionPtr session = findSession(sessionId);
    if (!session)
        return false;
    {
        std::lock_guard lock(session->mutex);
        if (session->closed)
        {
            m_reporting.debug("Session {} already closed", identity_provider_detail::sessionText(sessionId));
            return false;
        }
        if (auto userSession = token.claims().getOptional<std::string>("user_session_id"))
        {
            // The flag gathers activity between pings. One request with keepAlive is enough to set
            // it, the next ping reports it, and it is cleared afterwards.
            if (keepAlive)
                session->keepAlive = true;
            // With a ping interval of 60 seconds and a last ping at 0, a request at 60 does not
            // ping and one at 61 does.
            if (now - session->lastPing > m_client.configuration().pingInterval)
            {
                // The time is set before the call, so a ping that fails is not repeated until
                // another interval has passed.
                session->lastPing = now;
                bool loggedIn = true;
                if (m_client.ping(*userSession, session->keepAlive, loggedIn) && !loggedIn)
                {
                    // The user has logged out at the identity server: the session ends here too, so
                    // that none of its tokens passes again.
                    m_reporting.info("KeepAlive endpoint closes session");
                    m_reporting.debug("Closed by the KeepAlive endpoint: session {}",
                                      identity_provider_detail::sessionText(sessionId));
                    // The record is marked, not erased, so that registerToken can still recognise
                    // the session as closed and refuse its tokens.
                    session->closed = true;
                    return false;
                }
                session->keepAlive = false;
            }
        }
    }
    // Expiry is judged by the token presented, not by the record, whose expiry may be later after
    // a refresh.
    return token.getExpTime() > now;
}

bool IdentityServerTokenProvider::closeSession(const jwt::Token& token)
{
    SessionPtr session = findSession(token.getSessionUuid());
    if (!session)
        return false;
    std::lock_guard lock(session->mutex);
    if (session->closed)
        return false;
    // A session that logs out by redirect needs no call here. For the others a failed endSession
    // leaves the session open and returns false, so closing can be tried again.
    if (!session->logoutByRedirect && !m_client.endSession(session->idToken))
        return false;
    session->closed = true;
    return true;
}

void IdentityServerTokenProvider::purgeSessions(const std::function<void(const UserUuid&)>& onUserLeft)
{
    const utils::TimePoint now = m_time.now();
    std::int64_t last = m_lastPurge.load();
    // Calls within the interval return at once. With 60 seconds and a last purge at 100, a call at
    // 160 does nothing and one at 161 purges.
    if (now.time_since_epoch().count() - last <= m_purgeInterval.count())
        return;
    m_lastPurge.store(now.time_since_epoch().count());
    std::unordered_map<UserUuid, int> liveSessions;
    // registerToken calls into the map while it holds a record's mutex. Waiting for a record from
    // inside this walk would take the two in the opposite order and could deadlock, so the lock is
    // only tried.
    m_sessions.eraseIf([&](const SessionUuid& sessionId, const SessionPtr& session) {
        // A record in use by a request (a ping, a refresh) is alive: it waits for the next purge.
        std::unique_lock lock(session->mutex, std::try_to_lock);
        // The lookup creates a count of zero even for a record about to be erased, which is how a
        // user whose last session goes is noticed. The user is set before a record is stored and
        // not changed afterwards, so it can be read without the lock.
        int& live = liveSessions[session->user];
        // A closed session is also kept until its expiry has passed; until then its mark keeps
        // refusing tokens.
        if (!lock.owns_lock() || session->expiresAt >= now)
        {
            ++live;
            return false;
        }
        m_reporting.debug("Session {} is disposed", identity_provider_detail::sessionText(sessionId));
        return true;
    });
    // The callback runs after the walk, once the counts are final. A user with two expired
    // sessions ends at 0 and is reported; with one expired and one live the count is 1 and nothing
    // is called.
    for (const auto& [user, live] : liveSessions)
        if (live == 0 && onUserLeft)
            onUserLeft(user);
}

void IdentityServerTokenProvider::openTokenSession(const jwt::Token& token, HttpReply& reply)
{
    SessionPtr session = findSession(token.getSessionUuid());
    if (!session)
        throw Error("Unable to open token session on IDServer");
    std::lock_guard lock(session->mutex);
    // Sessions that log out by redirect hold no cookies from the identity server, so there is
    // nothing to pass on.
    if (session->logoutByRedirect)
        return;
    for (const auto& cookie : session->cookies)
        reply.addHeader("Set-Cookie", cookie);
}

void IdentityServerTokenProvider::closeTokenSession(const jwt::Token& token, HttpReply& reply)
{
    SessionPtr session = findSession(token.getSessionUuid());
    if (!session)
        throw Error("Unable to close token session on IDServer");
    std::lock_guard lock(session->mutex);
    // closeSession sets this flag, so this method has to run before it; afterwards it adds neither
    // the logout URL nor the expired cookies.
    if (session->closed)
        return;
    if (session->logoutByRedirect)
    {
        // The whole reply is replaced, including headers added earlier. The URL is escaped because
        // it is placed inside a JSON string.
        reply = HttpReply::jsonReply(200, "{\"logoutUrl\":\"" +
                                              utils::jsonEscaped(m_client.getEndSessionUri(session->idToken)) + "\"}");
        return;
    }
    const std::string expires = utils::formatTimestamp(m_time.now(), "{:%a, %d %b %Y %H:%M:%S GMT}", false, false);
    // Each cookie is sent again with the current time as its expiry, which makes the browser
    // discard it.
    for (const auto& cookie : session->cookies)
        reply.addHeader("Set-Cookie", cookie + ";Expires=" + expires);
}

bool IdentityServerTokenProvider::isAvailable()
{
    return m_client.isAvailable();
}

std::unique_ptr<TokenProvider> makeIdentityServerTokenProvider(IReporting& reporting,
                                                               const utils::ConfigurationManager& configuration,
                                                               utils::ITimeSource& time)
{
    // The settings are checked before the client's configuration is built from them, so a server
    // without a usable identity server setup fails here and not at the first login.
    if (!IdentityServerClient::isConfigured(reporting, configuration))
        throw std::runtime_error("IdentityServerClient is not enabled");
    reporting.debug("Creating IdentityServerTokenProvider");
    return std::make_unique<IdentityServerTokenProvider>(reporting, configuration, time,
                                                         IdentityServerClient::Configuration(configuration));
}

}  // namespace web
