/*
 * Runs real TLS handshakes against an openssl server to check which certificates our client
 * accepts for a host name and what it logs on refusal. Each test gets a fresh trust directory
 * holding one root and an empty system directory, so the machine's own store has no influence. The
 * connect helper starts the server with a chosen leaf, installs the trust store and the peer check
 * in the client context, and returns an empty text when the handshake succeeds. The tests then
 * compare that result with the lines in the recording log.
 */
#include <gtest/gtest.h>

#include <boost/asio/ssl/context.hpp>
#include <openssl/ssl.h>

#include "TestPki.h"
#include "TlsHandshake.h"
#include "common/tls/CertificateStore.h"
#include "common/tls/Rfc2818Wrapper.h"
#include "tests/support/RecordingReporter.h"

namespace
{

using vqtest::TestPki;

class PeerVerificationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        pki = new TestPki();
        pki->make(TestPki::CertRequest("ca", "/CN=Test Root").asCa());
        pki->make(TestPki::CertRequest("other", "/CN=Other Root").asCa().keyOf("ec"));
        // The leaves differ in where the host name stands: in the alternative names, in the common
        // name, or in neither. Together they show which of the two decides.
        pki->make(TestPki::CertRequest("sanUpper", "/CN=srv.local").by("ca").ext("subjectAltName=DNS:LOCALHOST"));
        pki->make(TestPki::CertRequest("sanOtherCnLocal", "/CN=localhost")
                      .by("ca")
                      .keyOf("ec")
                      .ext("subjectAltName=DNS:srv.local"));
        pki->make(
            TestPki::CertRequest("sanOtherCnOther", "/CN=srv.local").by("ca").ext("subjectAltName=DNS:srv.local"));
        pki->make(TestPki::CertRequest("cnOnly", "/CN=localhost").by("ca").keyOf("ec"));
        pki->make(TestPki::CertRequest("wild", "/CN=x").by("ca").keyOf("ec").ext("subjectAltName=DNS:s*.example.com"));
        pki->make(TestPki::CertRequest("ipSan", "/CN=x").by("ca").keyOf("ec").ext("subjectAltName=IP:127.0.0.1"));
        // Names localhost in both places, so its issuer is the only reason to refuse it for that
        // host.
        pki->make(TestPki::CertRequest("byOther", "/CN=localhost")
                      .by("other")
                      .keyOf("ec")
                      .ext("subjectAltName=DNS:localhost"));
    }
    static void TearDownTestSuite() { delete pki; }

    // Handshake of our client against s_server presenting `leaf` (and `chain` when given).
    std::string connect(const std::string& leaf, const std::string& host, const std::string& chain = "")
    {
        std::vector<std::string> args = {"-cert", pki->path(leaf + ".pem"), "-key", pki->path(leaf + ".key")};
        if (!chain.empty())
            args.insert(args.end(), {"-cert_chain", pki->path(chain + ".pem")});
        vqtest::OpenSslServer server(args);
        // A server that did not start would look like a refused handshake and let the cases that
        // expect a refusal pass. The explicit failure prevents that.
        if (!server.failure().empty())
        {
            ADD_FAILURE() << server.failure();
            return server.failure();
        }
        const utils::Rfc2818Wrapper wrapper(log, host, "peer " + leaf);
        return vqtest::clientHandshake(
            server.port(),
            [&](boost::asio::ssl::context& context) {
                cert::CertificateStore store = cert::buildTrustStoreProviders(trustDir, log, emptySystemDir);
                // SSL_CTX_set_cert_store takes over the reference it is given, so the store must
                // be released from its owner here or it would be freed twice.
                SSL_CTX_set_cert_store(context.native_handle(), store.release());
                // Without verify_peer an OpenSSL client carries on with the handshake even when
                // the certificate fails verification.
                context.set_verify_mode(boost::asio::ssl::verify_peer);
                utils::setPeerVerification(context, wrapper);
            },
            host);
    }

    void SetUp() override
    {
        // The counter rises twice per test and is shared by the suite: the first test gets trust-0
        // and system-1, the next trust-2 and system-3. No test sees another's directories.
        trustDir = pki->path("trust-" + std::to_string(counter++));
        emptySystemDir = pki->path("system-" + std::to_string(counter++));
        std::filesystem::create_directories(trustDir);
        std::filesystem::create_directories(emptySystemDir);
        // Only this root is trusted. The root named other is left out on purpose of the chain
        // failure test, which needs an unknown issuer.
        std::filesystem::copy_file(pki->path("ca.pem"), trustDir + "/ca.pem");
    }

    static TestPki* pki;
    static inline int counter = 0;
    vqtest::RecordingReporter log;
    std::string trustDir;
    std::string emptySystemDir;
};

TestPki* PeerVerificationTest::pki = nullptr;

TEST_F(PeerVerificationTest, HostMustBeNamedByTheAlternativeNamesOrElseTheCommonName)
{
    struct Case
    {
        const char* leaf;
        const char* host;
        bool accepted;
    };
    // The pattern s*.example.com has three labels: srv fits s*, while a.srv.example.com has four
    // labels and fails. An IP host needs an address entry, which ipSan has and sanUpper lacks.
    const Case cases[] =
        {
            {"sanUpper", "localhost", true},          // names compare without regard to case
            {"cnOnly", "localhost", true},            // no alternative name: the common name counts
            {"sanOtherCnLocal", "localhost", false},  // alternative names present: the common name does not
            {"sanOtherCnOther", "localhost", false},
            {"wild", "srv.example.com", true},  // a star matches a run of characters within a label
            {"wild", "a.srv.example.com", false},
            {"ipSan", "127.0.0.1", true},
            {"sanUpper", "127.0.0.1", false},
        };
    for (const auto& c : cases)
    {
        // The log lives for the whole test, so a mismatch line from an earlier case would
        // otherwise count for this one.
        log.clear();
        const std::string result = connect(c.leaf, c.host);
        EXPECT_EQ(result.empty(), c.accepted) << c.leaf << " as " << c.host << ": " << result;
        EXPECT_EQ(log.contains("does not match any of Alternative Names"), !c.accepted) << c.leaf;
    }

    // The refusal names both the alternative names and the common name, even though the common
    // name was not allowed to decide.
    log.clear();
    connect("sanOtherCnLocal", "localhost");
    EXPECT_TRUE(log.contains("Provided hostname \"peer sanOtherCnLocal\" does not match any of Alternative Names "
                             "\"srv.local\" or Common Name \"localhost\" in certificate"));
}

TEST_F(PeerVerificationTest, ChainFailureIsLoggedWithItsPositionAndTheChainOnlyAtDebug)
{
    // The server sends its untrusted root along: OpenSSL refuses it at depth 1.
    const std::string result = connect("byOther", "localhost", "other");
    EXPECT_FALSE(result.empty());
    // The position in the message counts from one at the leaf, so depth 1 is written as position
    // 2.
    const auto lines = log.lines();
    int preverification = 0;
    for (const auto& [level, text] : lines)
        if (text.find("Preverification of certificate for \"peer byOther\"") != std::string::npos)
        {
            ++preverification;
            EXPECT_EQ(level, Error);
            EXPECT_NE(
                text.find("with Subject Name \"/CN=Other Root\", at position 2 from bottom of chain, has failed - "
                          "self-signed certificate in certificate chain"),
                std::string::npos)
                << text;
        }
    // One refusal must give one line, not one for each certificate in the chain.
    EXPECT_EQ(preverification, 1);
    EXPECT_TRUE(log.contains("Certificate chain (peer byOther)\n-----BEGIN CERTIFICATE-----"));
    // The leaf does name localhost, so a host mismatch must not be reported on top of the chain
    // failure.
    EXPECT_FALSE(log.contains("does not match"));

    // With Debug filtered out, only the refusal is written.
    log.clear();
    // The same handshake is repeated, so the chain text can be absent only because of the level.
    log.setLevel(Error);
    connect("byOther", "localhost", "other");
    EXPECT_TRUE(log.contains("Preverification of certificate"));
    EXPECT_FALSE(log.contains("Certificate chain"));
}

}  // namespace
