/*
 * Checks how the discovery document and the key set are refreshed, parsed and kept. The tests pass
 * refresh() a fetch function that counts its calls, move the clock past the interval, and look at
 * the count, the contents and the log. A refresh returns whether usable contents are held, not
 * whether the fetch succeeded, so a bad reply can still give true. Contents that were accepted are
 * stamped with the time, and that stamp decides when the next fetch is due.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "web/auth/IdentityServerDiscoveryDocument.h"
#include "web/auth/IdentityServerJwksDocument.h"
#include "web/http/HttpReply.h"

namespace identity_server_document_test
{

using web::IdentityServerEndpoint;

constexpr std::int64_t kHour = utils::kTicksPerHour;

// A fetch that answers the body and counts its calls; an empty body stands for a failed fetch.
struct IdentityServerDocumentFetch
{
    std::string body;
    int calls = 0;

    web::IdentityServerDocument::Fetch fetch()
    {
        // The body is read when the function runs, not when fetch() is called, so a test can
        // change it in between. The function points back to this object, which must outlive it.
        return [this](web::HttpReply& reply) {
            ++calls;
            reply = web::HttpReply(200, body);
            return !body.empty();
        };
    }
};

// Builds a discovery document whose endpoints lie below the issuer, except the token endpoint,
// which is given separately so that a test can place it on another host.
std::string discoveryText(const std::string& issuer, const std::string& tokenEndpoint, bool withRevocation = true)
{
    std::string text = R"({"issuer": ")" + issuer + R"(", "token_endpoint": ")" + tokenEndpoint + "\"";
    for (const char* name :
         {"authorization_endpoint", "userinfo_endpoint", "end_session_endpoint", "check_session_iframe",
          "introspection_endpoint", "device_authorization_endpoint", "jwks_uri"})
        text += std::string(", \"") + name + "\": \"" + issuer + "/x/" + name + "\"";
    // Leaving this member out gives a document that is complete but for one endpoint.
    if (withRevocation)
        text += R"(, "revocation_endpoint": ")" + issuer + "/connect/revocation\"";
    return text + "}";
}

// Contents stay fresh for 11 hours, so the steps of 12 hours in the tests make the next refresh
// fetch.
class IdentityServerDocumentTest : public ::testing::Test
{
protected:
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(1'000 * kHour))};
    utils::Ticks interval{11 * kHour};
    IdentityServerDocumentFetch server;
};

// Endpoints are kept as paths with the issuer cut off, and a document with an endpoint elsewhere
// is refused as a whole.
TEST_F(IdentityServerDocumentTest, DiscoveryKeepsPathsBelowTheIssuer)
{
    web::IdentityServerDiscoveryDocument document(log, interval, time);
    // Before the first refresh there is no path to give, and the answer is an empty string.
    EXPECT_EQ(document.endpointPath(IdentityServerEndpoint::Token), "");

    server.body = discoveryText("https://id.example.test", "https://id.example.test/connect/token");
    ASSERT_TRUE(document.refresh(server.fetch()));
    EXPECT_EQ(document.endpointPath(IdentityServerEndpoint::Token), "/connect/token");
    EXPECT_EQ(document.endpointPath(IdentityServerEndpoint::Jwks), "/x/jwks_uri");
    EXPECT_EQ(document.issuer(), "https://id.example.test");
    EXPECT_TRUE(log.contains("Discovery document updated"));

    // Within its interval the document is trusted without a fetch.
    ASSERT_TRUE(document.refresh(server.fetch()));
    EXPECT_EQ(server.calls, 1);

    struct Case
    {
        std::string text;
        const char* why;
    };
    // In the third row the address does begin with the issuer's text, but a dot follows where the
    // path should start. Comparing the beginning alone would let it through.
    const Case refused[] = {
        {discoveryText("https://id.example.test", "https://id.example.test/connect/token", false),
         "a member is missing"},
        {discoveryText("https://id.example.test", "https://evil.example.tst/connect/token"),
         "another host with a prefix of the same length"},
        {discoveryText("https://id.example.test", "https://id.example.test.evil.example/connect/token"),
         "the issuer's text followed by more host"},
        {"[1, 2]", "not an object"},
        {"{\"issuer\": 5}", "an issuer that is no string"},
    };
    for (const auto& c : refused)
    {
        time.advance(utils::Ticks(12 * kHour));
        log.clear();
        server.body = c.text;
        const int before = server.calls;
        // The first good document is still held, so the answer is true although this update was
        // refused.
        EXPECT_TRUE(document.refresh(server.fetch())) << c.why << ": the previous contents stay usable";
        EXPECT_EQ(server.calls, before + 1);
        EXPECT_TRUE(log.contains("Unable to get discovery document value")) << c.why;
        EXPECT_EQ(document.endpointPath(IdentityServerEndpoint::Token), "/connect/token") << c.why;
        // Not stamped: the next refresh fetches again at once.
        document.refresh(server.fetch());
        EXPECT_EQ(server.calls, before + 2) << c.why;
    }

    time.advance(utils::Ticks(12 * kHour));
    // Cutting the whole issuer from the token endpoint would leave "tenant/token"; the slash is
    // kept, which gives "/tenant/token".
    server.body = discoveryText("https://id.example.test/", "https://id.example.test/tenant/token");
    ASSERT_TRUE(document.refresh(server.fetch()));
    EXPECT_EQ(document.endpointPath(IdentityServerEndpoint::Token), "/tenant/token")
        << "an issuer ending in a slash keeps it for the path";

    time.advance(utils::Ticks(12 * kHour));
    server.body = "{not json";
    EXPECT_TRUE(document.refresh(server.fetch()));
    EXPECT_TRUE(log.contains("Unable to refresh a document from IDServer"));
}

// A faulty entry in the key set is skipped and the others are still taken. Of the seven entries
// here, the first "a" and "d" remain.
TEST_F(IdentityServerDocumentTest, KeySetTakesRs256KeysByFirstKeyId)
{
    web::IdentityServerJwksDocument keys(log, interval, time);
    server.body = R"({"keys": [
        {"kid": "a", "alg": "rs256", "n": "AQAB", "e": "AQAB"},
        {"kid": "b", "alg": "ES256", "n": "AQAB", "e": "AQAB"},
        {"alg": "RS256", "n": "AQAB", "e": "AQAB"},
        {"kid": "a", "alg": "RS256", "x5c": ["second"]},
        {"kid": "c", "alg": "RS256", "n": "AQAB"},
        {"kid": "d", "alg": "RS256", "x5c": ["first", "second"], "n": 5, "e": "AQAB"},
        "not an object"
    ]})";
    ASSERT_TRUE(keys.refresh(server.fetch()));
    ASSERT_TRUE(keys.findKey("a"));
    // The second "a" carries a certificate, so finding none proves that it did not replace or
    // complete the first.
    EXPECT_FALSE(keys.findKey("a")->certificate) << "the first key with an id wins";
    EXPECT_EQ(keys.findKey("a")->n, "AQAB");
    EXPECT_FALSE(keys.findKey("b"));
    EXPECT_TRUE(log.contains("Unsupported public key algorithm ES256 for key b"));
    EXPECT_TRUE(log.contains("Unable to get jwks key value"));
    EXPECT_FALSE(keys.findKey("c")) << "a modulus without exponent nor certificate is no key";
    ASSERT_TRUE(keys.findKey("d"));
    // Of several certificates the first one is used. The numeric modulus is ignored, and the
    // certificate alone is enough to keep the key.
    EXPECT_EQ(keys.findKey("d")->certificate, "first");
    EXPECT_FALSE(keys.findKey("d")->n);
    EXPECT_TRUE(log.contains("Jwks updated to: a, d"));

    // An empty set is taken and stamped: invalid, and not fetched again before the interval.
    time.advance(utils::Ticks(12 * kHour));
    server.body = R"({"keys": []})";
    EXPECT_FALSE(keys.refresh(server.fetch()));
    EXPECT_FALSE(keys.refresh(server.fetch()));
    // One fetch for the first set and one for the empty set; the second refresh of the empty set
    // made none.
    EXPECT_EQ(server.calls, 2);
    EXPECT_FALSE(keys.findKey("a"));

    // An early refresh waits for its own minimum age only.
    server.body = R"({"keys": [{"kid": "n", "alg": "RS256", "x5c": ["c"]}]})";
    // The empty set has age zero, below the minimum of one hour, so nothing is fetched and there
    // is still no key to use.
    EXPECT_FALSE(keys.refreshEarly(server.fetch(), utils::Ticks(kHour)));
    // One tick beyond the minimum is enough, although the regular interval of 11 hours is far from
    // over.
    time.advance(utils::Ticks(kHour + 1));
    EXPECT_TRUE(keys.refreshEarly(server.fetch(), utils::Ticks(kHour)));
    EXPECT_TRUE(keys.findKey("n"));

    time.advance(utils::Ticks(12 * kHour));
    // Unlike an empty list, a reply without "keys" is an error and does not replace what is held.
    server.body = R"({"nokeys": 1})";
    EXPECT_TRUE(keys.refresh(server.fetch())) << "a failed update keeps the keys";
    EXPECT_TRUE(log.contains("Unable to get jwks document value"));
}

// Four threads refresh an empty key set together. The first one fetches while the rest wait, and
// they then find a fresh stamp because the clock does not move.
TEST_F(IdentityServerDocumentTest, ConcurrentRefreshesFetchOnce)
{
    web::IdentityServerJwksDocument keys(log, interval, time);
    std::atomic<int> fetches{0};
    auto slowFetch = [&fetches](web::HttpReply& reply) {
        ++fetches;
        // Long enough for the other caller to arrive while this fetch holds the document.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reply = web::HttpReply(200, R"({"keys": [{"kid": "a", "alg": "RS256", "x5c": ["c"]}]})");
        return true;
    };
    std::vector<std::thread> callers;
    std::atomic<int> valid{0};
    // Each thread adds 1 when its refresh reports usable keys, so the callers that only waited
    // must get true as well.
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] { valid += keys.refresh(slowFetch); });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(valid, 4);
}

}  // namespace identity_server_document_test
