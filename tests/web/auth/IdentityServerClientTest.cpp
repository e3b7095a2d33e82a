/*
 * Runs the identity server client against a peer that records requests and can be told to refuse,
 * hang or change its keys. Most tests configure a client from the peer, make calls, and then
 * compare the results with the requests the peer saw and the lines the client logged. The order of
 * calls matters in the login flow: the code buys the tokens, the refresh token buys fresh ones,
 * and those serve the user info and logout calls. Other tests need no peer and check reply
 * validation, cookie rewriting, form encoding and the reading of the configuration.
 */
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "IdentityServerPeer.h"
#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/utils/Base64.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/SystemTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/IdentityServerClient.h"
#include "web/http/HttpReply.h"

namespace identity_server_client_test
{

using vqtest::IdentityServerPeer;
using web::IdentityServerClient;

// The result of getString is not looked at: the text starts empty and is returned as getString
// leaves it.
std::string member(const std::shared_ptr<utils::JsonValue>& value, const char* name)
{
    std::string text;
    utils::JsonObject::getString(value, name, text);
    return text;
}

// The last request the peer received on the path.
std::shared_ptr<utils::JsonValue> lastRequest(const IdentityServerPeer& peer, const std::string& path)
{
    // The loop runs on after a match, so the latest one wins; the result is null when nothing
    // matches. Paths are compared by prefix, which lets "/connect/authorize" find a request that
    // carries a query.
    std::shared_ptr<utils::JsonValue> found;
    for (const auto& request : peer.requests())
        if (member(request, "path").rfind(path, 0) == 0)
            found = request;
    return found;
}

// Headers sit in a nested "headers" object of the recorded request, so this takes two lookups.
std::string header(const std::shared_ptr<utils::JsonValue>& request, const char* name)
{
    return member(utils::JsonObject::get(request, "headers"), name);
}

// Walks one user through login, token exchange, refresh, user info and logout with a single
// client, so that the request counts and the log at the end cover the whole session.
TEST(IdentityServerClientTest, CodeFlowRefreshUserInfoAndLogout)
{
    IdentityServerPeer peer;
    vqtest::RecordingReporter log;
    auto settings = peer.configuration();
    settings.logging = 2;
    utils::SystemTimeSource time;
    IdentityServerClient client(log, settings, time);

    std::string code;
    // The old entry shows that the call replaces the vector's contents: it has to be gone even
    // though no cookie is handed over.
    std::vector<std::string> browserCookies = {"stale"};
    ASSERT_TRUE(
        client.getAuthorizationCode(IdentityServerPeer::kUser, IdentityServerPeer::kPassword, code, browserCookies));
    EXPECT_TRUE(browserCookies.empty()) << "localhost has no parent domain to scope cookies to";
    EXPECT_TRUE(log.contains("Unable to get cookie domain for host localhost"));
    // These three characters change meaning or get escaped in URLs and forms, so a missed decoding
    // step would show here.
    EXPECT_EQ(code.substr(code.size() - 3), "+/=") << "the code comes back decoded from the redirect";
    const auto authorize = lastRequest(peer, "/connect/authorize");
    ASSERT_TRUE(authorize);
    // The session cookie set by the login must accompany the authorize request, or the server
    // would not know who is asking. Its attributes are meant for the client and are not sent back.
    EXPECT_NE(header(authorize, "Cookie").find("idsrv.session="), std::string::npos);
    EXPECT_EQ(header(authorize, "Cookie").find("path="), std::string::npos) << "only name=value travels back";

    // The peer decodes forms strictly: the code and the secret arrive intact only when percent-encoded.
    IdentityServerClient::Tokens tokens;
    ASSERT_TRUE(client.getTokens(code, tokens));
    EXPECT_FALSE(tokens.idToken.empty());
    EXPECT_FALSE(tokens.accessToken.empty());
    EXPECT_FALSE(tokens.refreshToken.empty());
    // In the body %26, %3D, %2B, %20 and %25 stand for &, =, +, space and the percent sign. Sent
    // raw, the & would end the value and the + would be read as a space.
    EXPECT_NE(member(lastRequest(peer, "/connect/token"), "body").find("client_secret=s3cr%26t%3D%2B%20%25x"),
              std::string::npos);

    IdentityServerClient::Tokens fresh;
    // This uses up the refresh token, which the repeated call below depends on.
    ASSERT_TRUE(client.getFreshTokens(tokens.refreshToken, fresh));
    EXPECT_NE(fresh.accessToken, tokens.accessToken);
    IdentityServerClient::Tokens again;
    // The peer answers the second use with status 400, which the client logs and turns into false.
    EXPECT_FALSE(client.getFreshTokens(tokens.refreshToken, again)) << "a used refresh token is refused";
    EXPECT_TRUE(log.contains("IdentityServerClient: response status 400 while 200 expected"));

    IdentityServerClient::UserInfo info;
    ASSERT_TRUE(client.getUserInfo(fresh.accessToken, info));
    EXPECT_EQ(info.loginPublicId, IdentityServerPeer::kUserUuid);
    EXPECT_EQ(info.name, "Alice Example");
    EXPECT_EQ(info.email, IdentityServerPeer::kUser);
    EXPECT_EQ(info.languageId, Localization::JA_JP);
    // The user info request is authorised by the fresh access token, not by the one that came with
    // the login.
    EXPECT_EQ(header(lastRequest(peer, "/connect/userinfo"), "Authorization"), "Bearer " + fresh.accessToken);

    const auto uri = client.getEndSessionUri(fresh.idToken);
    // A result of 0 from rfind at position 0 means that the address starts with this text.
    EXPECT_EQ(uri.rfind(peer.issuer() + "/connect/endsession?id_token_hint=", 0), 0u) << uri;
    // The return address is itself a URL inside a query, so its colons and slashes are escaped as
    // %3A and %2F.
    EXPECT_NE(uri.find("&post_logout_redirect_uri=https%3A%2F%2Fvq.example.test%3A8443"), std::string::npos) << uri;

    ASSERT_TRUE(client.endSession(fresh.idToken));
    EXPECT_EQ(peer.count("/logout/done"), 1u) << "the end-session redirect is followed with its cookie";

    // Discovery and keys were fetched once for all of the above.
    EXPECT_EQ(peer.count("/.well-known/openid-configuration"), 1u);
    EXPECT_EQ(peer.count("/.well-known/jwks"), 1u);

    // The traces show the exchanges, the discovery document's endpoints and the token type among them, but none of
    // the credentials they carried: the password, the code (in the redirect too), the secret and the tokens.
    EXPECT_TRUE(log.contains("Request:\nPOST /connect/token HTTP/1.1"));
    // Each endpoint must appear in the log with its value starting with the issuer, which shows
    // that the masking leaves the discovery document readable.
    for (const char* endpoint : {"authorization_endpoint", "token_endpoint", "userinfo_endpoint",
                                 "end_session_endpoint", "device_authorization_endpoint", "jwks_uri"})
        EXPECT_TRUE(log.contains("\"" + std::string(endpoint) + "\": \"" + peer.issuer() + "/")) << endpoint;
    EXPECT_TRUE(log.contains(R"("token_type": "Bearer")"));
    // The mask covers the value of the code and stops at the next parameter, so the scope after it
    // is still visible.
    EXPECT_TRUE(log.contains("/signin?code=********&scope="));
    // Some secrets are listed in the form they take on the wire, such as the escaped password
    // part, or without the ending that escaping would change. The 40-character beginnings also
    // catch a token that was logged cut short. An empty entry would be found in any line, so the
    // tokens have to be filled by now.
    for (const std::string& secret : {std::string(IdentityServerPeer::kPassword), std::string("p%26ss"), code,
                                      code.substr(0, code.size() - 3), std::string("s3cr%26t"), tokens.refreshToken,
                                      fresh.accessToken, fresh.idToken.substr(0, 40), tokens.accessToken.substr(0, 40)})
    {
        // Lines of all levels are searched, whatever severity they were logged with.
        for (const auto& [level, line] : log.lines())
            EXPECT_EQ(line.find(secret), std::string::npos) << "leaked " << secret << " in " << line;
    }
}

// A wrong password is noticed in the JSON reply to the login, whose condition fails. The client
// then gives up, so no authorize request goes out and the code stays empty.
TEST(IdentityServerClientTest, RefusedLoginStopsBeforeTheAuthorizeRequest)
{
    IdentityServerPeer peer;
    vqtest::RecordingReporter log;
    utils::SystemTimeSource time;
    IdentityServerClient client(log, peer.configuration(), time);
    std::string code;
    std::vector<std::string> cookies;
    EXPECT_FALSE(client.getAuthorizationCode(IdentityServerPeer::kUser, "wrong", code, cookies));
    EXPECT_TRUE(log.contains("IdentityServerClient: verify JSON response failed on checking condition"));
    EXPECT_EQ(peer.count("/connect/authorize"), 0u);
    EXPECT_TRUE(code.empty());
}

// Covers the two calls that involve no user login: a token for an API client and the keep-alive
// ping of a session.
TEST(IdentityServerClientTest, ClientCredentialsAndPing)
{
    IdentityServerPeer peer;
    vqtest::RecordingReporter log;
    utils::SystemTimeSource time;
    IdentityServerClient client(log, peer.configuration(), time);

    std::string token;
    // The caller passes the id and secret already joined and Base64-encoded. The exact comparison
    // of the body shows that neither is repeated there, and that the space between the scopes
    // becomes %20.
    ASSERT_TRUE(client.getClientToken(utils::encodeBase64("api-client:api-secret"), "vqc_api other", token));
    EXPECT_EQ(member(lastRequest(peer, "/connect/token"), "body"),
              "grant_type=client_credentials&scope=vqc_api%20other");
    EXPECT_FALSE(client.getClientToken(utils::encodeBase64("api-client:nope"), "vqc_api", token));
    // One request for the good secret and one for the bad one make 2.
    EXPECT_EQ(peer.count("/connect/token"), 2u) << "a 401 is not retried";

    // The ping needs no discovery: it works while the discovery document cannot be fetched.
    peer.forgetRequests();
    // From here on the discovery address answers 404, and the peer treats the session "gone" as
    // logged out.
    peer.control(R"({"status": {"/.well-known/openid-configuration": 404}, "logged_out": ["gone"]})");
    bool loggedIn = false;
    ASSERT_TRUE(client.ping("live", true, loggedIn));
    EXPECT_TRUE(loggedIn);
    // The return value says whether the ping was answered; the state of the session comes back in
    // loggedIn. A session that has ended is therefore a successful call with loggedIn false.
    ASSERT_TRUE(client.ping("gone", false, loggedIn));
    EXPECT_FALSE(loggedIn);
    EXPECT_EQ(member(lastRequest(peer, "/endpoint/keepalive/ping"), "body"),
              R"({"UserSessionId":"gone","KeepAlive":false})");
    EXPECT_EQ(peer.count("/.well-known/openid-configuration"), 0u);
}

// A key may come with a modulus and exponent, with a certificate, or with both. The peer publishes
// k1 with both and k2 with a certificate alone.
TEST(IdentityServerClientTest, KeyMaterialOfTheKeySet)
{
    IdentityServerPeer peer;
    peer.control(R"({"published": ["k1", "k2"], "certificate_only": ["k2"]})");
    vqtest::RecordingReporter log;
    utils::SystemTimeSource time;
    IdentityServerClient client(log, peer.configuration(), time);

    IdentityServerClient::TokenVerificationData both;
    ASSERT_TRUE(client.getTokenSignatureVerificationData("k1", both));
    ASSERT_TRUE(both.modulus && both.exponent && both.certificatePem);
    // The modulus is held as raw bytes, not as Base64 text: 256 bytes make a 2048-bit key.
    EXPECT_EQ(both.modulus->size(), 256u);
    // The length is given because the middle byte is zero and would otherwise end the literal
    // after one byte. The three bytes are the number 65537.
    EXPECT_EQ(*both.exponent, std::string("\x01\x00\x01", 3));
    // The certificate is a PEM text OpenSSL reads, and its key is the modulus published beside it.
    BIO* bio = BIO_new_mem_buf(both.certificatePem->data(), static_cast<int>(both.certificatePem->size()));
    // The BIO reads the string's memory in place, so the PEM text must outlive it. The parsed
    // certificate belongs to the caller and is null if the text cannot be read.
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(certificate, nullptr);
    X509_free(certificate);

    IdentityServerClient::TokenVerificationData certificateOnly;
    ASSERT_TRUE(client.getTokenSignatureVerificationData("k2", certificateOnly));
    EXPECT_TRUE(certificateOnly.certificatePem);
    EXPECT_FALSE(certificateOnly.modulus);

    IdentityServerClient::TokenVerificationData none;
    // Asking for an unknown id gives false and a log line, and does not cost another request for
    // the key set this soon after the first.
    EXPECT_FALSE(client.getTokenSignatureVerificationData("k9", none));
    EXPECT_TRUE(log.contains("Unable to get token verification data for key k9"));
    EXPECT_EQ(peer.count("/.well-known/jwks"), 1u)
        << "an unknown key id refreshes the key set early only after the minimum interval";
}

// A 503 is worth another attempt after a growing pause, while a 404 is an answer like any other
// and is returned at once.
TEST(IdentityServerClientTest, AttemptsBackOffOnlyForServerFailures)
{
    IdentityServerPeer peer;
    peer.control(R"({"status": {"/.well-known/openid-configuration": 503, "/missing": 404}})");
    vqtest::RecordingReporter log;
    std::vector<std::int64_t> waits;
    auto settings = peer.configuration();
    settings.retryCounter = 5;
    utils::SystemTimeSource time;
    // The client calls this in place of sleeping, so the test records the pauses without spending
    // them. Returning false lets the attempts go on; true asks the client to stop.
    IdentityServerClient client(log, settings, time, [&waits](utils::Ticks wait) {
        waits.push_back(wait.count());
        return false;
    });

    web::HttpReply reply;
    EXPECT_FALSE(client.request("/.well-known/openid-configuration", http::Method::Get, {}, {}, 0, {}, reply));
    // Five attempts have four pauses between them, since nothing is waited for after the last one.
    EXPECT_EQ(peer.count("/.well-known/openid-configuration"), 5u);
    // Must hold before the loop, which uses the same index for the four centres.
    ASSERT_EQ(waits.size(), 4u);
    // Without jitter 1 s, 4 s, 15 s, 15 s; each within half of that either way.
    const std::int64_t centres[] = {10'000'000, 40'000'000, 150'000'000, 150'000'000};
    // A tick is 100 nanoseconds, so one second is 10,000,000 ticks. The first pause may therefore
    // lie between 5,000,000 and 15,000,000 ticks, that is 0.5 to 1.5 seconds.
    for (std::size_t i = 0; i < waits.size(); ++i)
    {
        EXPECT_GE(waits[i], centres[i] / 2) << i;
        EXPECT_LE(waits[i], centres[i] + centres[i] / 2) << i;
    }
    EXPECT_TRUE(log.contains("IDServer not respond. Waiting"));
    EXPECT_FALSE(client.isAvailable()) << "the last request failed and is recent: no probe";
    EXPECT_EQ(peer.count("/.well-known/openid-configuration"), 5u);

    waits.clear();
    // True means that a reply arrived, not that it was a good one; the status is left for
    // verifyStatus to judge.
    EXPECT_TRUE(client.request("/missing", http::Method::Get, {}, {}, 0, {}, reply));
    EXPECT_EQ(reply.status, 404);
    EXPECT_TRUE(waits.empty()) << "a 4xx ends the attempts; the caller judges it";
    EXPECT_FALSE(client.verifyStatus(reply, 200));
    // The 404 proved that the server responds, so the client counts it as available again.
    EXPECT_TRUE(client.isAvailable());

    // A stop during the wait ends the request at once.
    IdentityServerClient stopping(log, settings, time, [](utils::Ticks) { return true; });
    peer.forgetRequests();
    // The first attempt fails, the wait reports a stop, and the four remaining attempts are
    // dropped.
    EXPECT_FALSE(stopping.request("/.well-known/openid-configuration", http::Method::Get, {}, {}, 0, {}, reply));
    EXPECT_EQ(peer.count("/.well-known/openid-configuration"), 1u);
}

// The peer accepts the request but holds back its reply, so the one-second timeout has to end the
// attempt. The log then speaks of receiving, not of connecting.
TEST(IdentityServerClientTest, SilentServerEndsTheAttempt)
{
    IdentityServerPeer peer;
    peer.control(R"({"hang": {"/.well-known/openid-configuration": 30}})");
    vqtest::RecordingReporter log;
    auto settings = peer.configuration();
    settings.requestTimeout = utils::Ticks(utils::kTicksPerSecond);
    utils::SystemTimeSource time;
    IdentityServerClient client(log, settings, time);
    EXPECT_FALSE(client.checkRemoteConfig());
    EXPECT_TRUE(log.contains("Unable to receive reply from IDServer(/.well-known/openid-configuration)"));
}

// The strict client looks for authorities in an empty directory and so cannot verify the peer's
// certificate.
TEST(IdentityServerClientTest, CertificateOfTheServerIsChecked)
{
    IdentityServerPeer peer;
    vqtest::TempDir empty("vq-idserver-noca");
    vqtest::RecordingReporter log;
    auto untrusted = peer.configuration();
    untrusted.caStorePath = empty.path().string();
    utils::SystemTimeSource time;
    IdentityServerClient strict(log, untrusted, time);
    EXPECT_FALSE(strict.checkRemoteConfig());
    EXPECT_TRUE(log.contains("Unable to connect to IDServer(/.well-known/openid-configuration)"));
    // The connection fails before any HTTP is exchanged, so the peer has no request to record.
    EXPECT_EQ(peer.count("/.well-known/openid-configuration"), 0u);

    // With verification off the same empty store no longer matters, and the discovery document is
    // loaded.
    untrusted.verifyCert = false;
    IdentityServerClient lenient(log, untrusted, time);
    EXPECT_TRUE(lenient.checkRemoteConfig());
    EXPECT_EQ(lenient.issuer(), peer.issuer());
}

// The replies are built by hand and the client has a default configuration, because
// verifyJsonResponse is tested here without any request.
TEST(IdentityServerClientTest, ReplyChecks)
{
    vqtest::RecordingReporter log;
    utils::SystemTimeSource time;
    IdentityServerClient client(log, web::IdentityServerClientConfiguration{}, time);
    struct Case
    {
        const char* contentType;
        const char* body;
        bool passes;
        // Part of the expected log line; empty where the reply passes and no message is looked
        // for.
        const char* message;
    };
    // The first row shows that a charset after the media type is accepted. The array row is valid
    // JSON but no object, and is refused with the same message as text that is no JSON.
    const Case cases[] = {
        {"application/json; charset=utf-8", R"({"ok": true})", true, ""},
        {"text/html", "<html/>", false, "IdentityServerClient: header Content-Type didn't match"},
        {"application/json", "not json", false, "IdentityServerClient: verify JSON response failed. "},
        {"application/json", "[1]", false, "IdentityServerClient: verify JSON response failed. "},
        {"application/json", R"({"ok": false})", false, "failed on checking condition"},
        {"application/json", R"({"other": 1})", false, "The requested field can not be found: ok"},
    };
    for (const auto& c : cases)
    {
        // Without this a message logged for an earlier row could satisfy the check of a later one.
        log.clear();
        web::HttpReply reply(200, c.body);
        reply.addHeader("Content-Type", c.contentType);
        bool called = false;
        const bool passed = client.verifyJsonResponse(reply, [&called](const utils::JsonObject& object) {
            called = true;
            // A missing member is reported by throwing; verifyJsonResponse has to catch that, log
            // its text and return false.
            auto ok = object.find("ok");
            if (!ok)
                throw utils::JsonParserError(0, "The requested field can not be found: ok");
            return ok->asBool();
        });
        EXPECT_EQ(passed, c.passes) << c.body;
        if (*c.message)
        {
            EXPECT_TRUE(log.contains(c.message)) << c.body;
        }
        // The messages with "condition" or "field" come from the condition itself, so it must have
        // run in those rows. The Content-Type row and the two rows without a JSON object stop
        // earlier.
        EXPECT_EQ(called, c.passes || std::string(c.message).find("condition") != std::string::npos ||
                              std::string(c.message).find("field") != std::string::npos)
            << c.body << ": the condition runs only on a JSON object of a JSON reply";
    }
}

// A cookie that names a domain is widened to the parent of the server's host, here from
// id.example.com to .example.com, and keeps its other attributes. One without a domain is dropped.
TEST(IdentityServerClientTest, CookiesForTheBrowser)
{
    const std::vector<std::string> login = {"idsrv.session=abc; path=/; domain=id.example.com; secure",
                                            "tracking=1; path=/", "idsrv=x;Domain=old"};
    EXPECT_EQ(web::identityServerCookiesForBrowser("id.example.com", login),
              (std::vector<std::string>{"idsrv.session=abc; path=/; secure;Domain=.example.com",
                                        "idsrv=x;Domain=.example.com"}));
    // Above example.com there is just "com", and localhost has no parent at all, so no cookie is
    // passed on.
    EXPECT_TRUE(web::identityServerCookiesForBrowser("example.com", login).empty());
    EXPECT_TRUE(web::identityServerCookiesForBrowser("localhost", login).empty());
}

TEST(IdentityServerClientTest, FormValuesArePercentEncoded)
{
    EXPECT_EQ(web::identityServerFormValue("aZ09-._~"), "aZ09-._~");
    // A space becomes %20, not a plus sign, and a character outside ASCII is escaped byte by byte:
    // C3 A9 gives %C3%A9.
    EXPECT_EQ(web::identityServerFormValue("a b&c=d+e/f?%\xC3\xA9"), "a%20b%26c%3Dd%2Be%2Ff%3F%25%C3%A9");
}

// Writes an ini text to a temporary directory and asks the client whether that configuration turns
// it on.
class IdentityServerConfigurationTest : public ::testing::Test
{
protected:
    // Each call overwrites the same server.ini and loads it anew. Exceptions from isConfigured
    // reach the test, which tells a refused configuration from a disabled one.
    bool configured(const std::string& ini)
    {
        vqtest::writeFile(m_dir / "server.ini", ini);
        utils::ConfigurationManager configuration(log, m_dir / "server.ini", utils::ConfigurationManager::Role::Server);
        return IdentityServerClient::isConfigured(log, configuration);
    }

    vqtest::TempDir m_dir{"vq-idserver-config"};
    vqtest::RecordingReporter log;
};

TEST_F(IdentityServerConfigurationTest, WhetherTheIdentityServerIsUsed)
{
    EXPECT_FALSE(configured("[IdentityServerClient]\nEnabled=false\n"));
    EXPECT_TRUE(configured("[IdentityServerClient]\nEnabled=true\nHost=h\nClientId=c\nClientSecret=s\n"));
    // Being disabled is fine alone but contradicts a cloud server, so the combination is refused
    // instead of answered with false.
    EXPECT_THROW(configured("[IdentityServerClient]\nEnabled=false\n[Server]\nCloud=true\n"), std::runtime_error);
    try
    {
        configured("[IdentityServerClient]\nEnabled=true\nHost=h\nClientId=c\nClientSecret=\n");
        ADD_FAILURE() << "an empty secret is inconsistent";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Unable to configure IdentityServerClient");
        EXPECT_TRUE(log.contains("Unable to find IdentityServerClient.ClientSecret configuration value"));
    }
    // The environment's section holds the client settings; "Enabled" stays in the base section.
    EXPECT_THROW(configured("[IdentityServerClient]\nEnabled=true\nEnvironment=eu\nHost=h\nClientId=c\n"
                            "ClientSecret=s\n"),
                 std::runtime_error);
    // The environment name is appended to the section name after an underscore, so "eu" leads to
    // IdentityServerClient_eu.
    EXPECT_TRUE(configured("[IdentityServerClient]\nEnabled=true\nEnvironment=eu\n"
                           "[IdentityServerClient_eu]\nHost=h\nClientId=c\nClientSecret=s\n"));
}

// The client secret may be kept in a file of its own, provided that other users cannot read it.
TEST_F(IdentityServerConfigurationTest, SecretFromAPrivateFileOnly)
{
    const auto secretFile = m_dir / "client.secret";
    vqtest::writeFile(secretFile, "from-file\n");
    // Replaces whatever rights the file was created with, so the result does not depend on the
    // umask of the test run.
    std::filesystem::permissions(secretFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string ini =
        "[IdentityServerClient]\nEnabled=true\nHost=h\nClientId=c\nClientSecretFile=" + secretFile.string() + "\n";
    vqtest::writeFile(m_dir / "server.ini", ini);
    {
        utils::ConfigurationManager configuration(log, m_dir / "server.ini", utils::ConfigurationManager::Role::Server);
        EXPECT_TRUE(IdentityServerClient::isConfigured(log, configuration));
        // The line break at the end of the file is not part of the secret.
        EXPECT_EQ(web::IdentityServerClientConfiguration(configuration).clientSecret, "from-file");
    }
    // Adds one right and keeps the owner's, so the refusal below is due to the read right of
    // others.
    std::filesystem::permissions(secretFile, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    EXPECT_THROW(configured(ini), std::runtime_error) << "a file others can read is not used";
    // Covers both the accepted and the refused attempt: neither may log the contents of the file.
    for (const auto& [level, line] : log.lines())
        EXPECT_EQ(line.find("from-file"), std::string::npos);
}

}  // namespace identity_server_client_test
