/*
 * Checks how a configured OpenSSL security level is read, applied to an SSL_CTX and relaxed for
 * certificates signed with SHA-1. Certificates are made once for the suite, while the recording
 * reporter and the counting handler are new for each test. Settings travel through a real INI file
 * into a configuration object, which is given to the cert functions directly or inside a handshake
 * with an openssl s_server process. Results are read back from the context, the handshake's error
 * text, the log and the handler. The last two tests call the security callback by hand and inspect
 * the registry entry behind it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include <boost/asio/ssl/context.hpp>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "TestPki.h"
#include "TlsHandshake.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/tls/OpenSslPointers.h"
#include "common/tls/OpenSslSecurityLevel.h"
#include "common/tls/SecurityNotificationHandler.h"
#include "common/tls/TlsContextRegistry.h"
#include "tests/support/RecordingReporter.h"

namespace
{

using vqtest::TestPki;

// Keeps what the cert code reports, so that a test can compare the number of calls and the names
// in call order.
class CountingHandler : public cert::SecurityNotificationHandler
{
public:
    void onDefaultSecurityLevelUsed() override { ++defaultLevelUses; }
    void onSha1SignatureAlgorithmUsed(const std::string& name) override { sha1Names.push_back(name); }

    int defaultLevelUses = 0;
    std::vector<std::string> sha1Names;
};

// Lets a unique_ptr free the context, also when an ASSERT leaves the test early.
struct SslCtxFree
{
    void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;

// The certificates are static because making them starts several openssl processes. The log and
// the handler are plain members: googletest builds a new fixture object for each test, so counts
// and lines start empty.
class SecurityLevelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        pki = new TestPki();
        // Issuers come before the certificates they sign, because signing reads the issuer's .pem
        // and .key from the folder.
        pki->make(TestPki::CertRequest("sha1ca", "/CN=Old Root").asCa().digestOf("sha1"));
        pki->make(TestPki::CertRequest("sha1leaf", "/CN=old.local")
                      .by("sha1ca")
                      .digestOf("sha1")
                      .ext("subjectAltName=DNS:localhost"));
        // This root keeps the defaults, SHA-256 and a 2048-bit key, so the weak points of the
        // chain lie in the leaf: a SHA-1 signature and a 1024-bit key.
        pki->make(TestPki::CertRequest("shortca", "/CN=Short Root").asCa());
        pki->make(TestPki::CertRequest("shortleaf", "/CN=short.local")
                      .by("shortca")
                      .digestOf("sha1")
                      .keyOf("rsa:1024")
                      .ext("subjectAltName=DNS:localhost"));
        // The subject has an organisation but no common name, which the callback test needs. The
        // key is on an elliptic curve, yet the signature is made with the issuer's RSA key and
        // SHA-1.
        pki->make(TestPki::CertRequest("noCn", "/O=Nameless").by("sha1ca").digestOf("sha1").keyOf("ec"));
    }
    static void TearDownTestSuite() { delete pki; }

    void SetUp() override { cert::setSecurityNotificationHandler(&handler); }
    // The handler is part of the fixture object, so the global pointer must be cleared before that
    // object goes, or later code would call into a dead handler.
    void TearDown() override { cert::setSecurityNotificationHandler(nullptr); }

    // A configuration whose INI file holds the setting (or not).
    std::unique_ptr<utils::ConfigurationManager> configuration(const std::optional<std::string>& level)
    {
        // The counter goes on across tests because they share one folder; several configurations
        // in one test therefore never overwrite each other's files.
        const std::string dir = pki->path("config-" + std::to_string(counter++));
        std::filesystem::create_directories(dir);
        std::ofstream ini(dir + "/vq.ini");
        ini << "[Server]\nAppDataDir=" << dir << "\n";
        // Without a level the key is left out altogether, which is a different case from writing
        // "DefaultLevel".
        if (level)
            ini << "[Common]\nOpenSslSecurityLevel=" << *level << "\n";
        // Closing flushes the text to disk before the manager gets the path.
        ini.close();
        return std::make_unique<utils::ConfigurationManager>(log, std::filesystem::path(dir + "/vq.ini"),
                                                             utils::ConfigurationManager::Role::Server, nullptr,
                                                             std::filesystem::path(dir + "/policy.ini"));
    }

    // Handshake against s_server presenting `leaf`, trusting `ca`, with the given setting applied.
    std::string connect(const std::string& leaf, const std::string& ca, const utils::ConfigurationManager* config)
    {
        // The server itself must accept its old certificate, whatever our side thinks of it.
        vqtest::OpenSslServer server(
            {"-cert", pki->path(leaf + ".pem"), "-key", pki->path(leaf + ".key"), "-cipher", "DEFAULT@SECLEVEL=0"});
        if (!server.failure().empty())
        {
            // The failure is recorded here because several callers expect a non-empty text. A
            // server that did not start would otherwise look like the refusal they are waiting
            // for.
            ADD_FAILURE() << server.failure();
            return server.failure();
        }
        return vqtest::clientHandshake(server.port(), [&](boost::asio::ssl::context& context) {
            cert::applyOpenSslSecurityLevel(context.native_handle(), config);
            context.load_verify_file(pki->path(ca + ".pem"));
            // Without verify_peer an OpenSSL client finishes the handshake even when the chain
            // does not verify, and the refusal tests would see an empty text.
            context.set_verify_mode(boost::asio::ssl::verify_peer);
        });
    }

    std::string sha1Fingerprint(const std::string& name)
    {
        // "SHA1 Fingerprint=AB:CD:..." from openssl, in the lower case the warning uses.
        std::string text = pki->run("openssl x509 -noout -fingerprint -sha1 -in " + name + ".pem");
        // "SHA1 Fingerprint=AB:CD\n" becomes "AB:CD\n" here, loses its line end in the next step
        // and ends as "ab:cd". With no '=' in the text, npos + 1 wraps to 0 and the whole text
        // stays.
        text = text.substr(text.find('=') + 1);
        text.erase(text.find_last_not_of("\n") + 1);
        // The unsigned char parameter matters: tolower is undefined for negative char values.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    }

    static TestPki* pki;
    static inline int counter = 0;
    vqtest::RecordingReporter log;
    CountingHandler handler;
};

TestPki* SecurityLevelTest::pki = nullptr;

// Names are matched without regard to case, and plain numbers are accepted beside them. An absent
// value, "DefaultLevel" and levels out of range such as 7 or 9 all give no value, so a caller
// can't tell them apart.
TEST_F(SecurityLevelTest, SettingNamesAndNumbersMapToLevels)
{
    struct Case
    {
        std::optional<std::string> text;
        std::optional<int> value;
    };
    // The SHA-1 variants are expected as the level plus 1024: level 1 gives 1025 and level 2 gives
    // 1026. "0.5" is another spelling of the first.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"Level0", 0},
        {"level3", 3},
        {"LEVEL5", 5},
        {"Level1WithSha1", 1025},
        {"0.5", 1025},
        {"level2withsha1", 1026},
        {"1026", 1026},
        {"2", 2},
        {"DefaultLevel", std::nullopt},
        {"Level9", std::nullopt},
        {"7", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cert::getOpenSslSecurityLevel(configuration(c.text).get()), c.value) << c.text.value_or("(absent)");
    // A null configuration is allowed and counts as an absent setting.
    EXPECT_EQ(cert::getOpenSslSecurityLevel(nullptr), std::nullopt);
}

TEST_F(SecurityLevelTest, AbsentSettingKeepsOpenSslDefaultAndLevelZeroIsAppliedWithAWarning)
{
    SslCtxPtr reference(SSL_CTX_new(TLS_method()));
    // The default level depends on how OpenSSL was built, so it is read from an untouched context
    // instead of being written down as a number.
    const int opensslDefault = SSL_CTX_get_security_level(reference.get());

    for (const std::optional<std::string>& setting :
         {std::optional<std::string>(), std::optional<std::string>("DefaultLevel")})
    {
        SslCtxPtr context(SSL_CTX_new(TLS_method()));
        cert::applyOpenSslSecurityLevel(context.get(), configuration(setting).get());
        EXPECT_EQ(SSL_CTX_get_security_level(context.get()), opensslDefault);
    }
    // Keeping the library's default is silent; the warning belongs to an explicit level of zero.
    EXPECT_EQ(handler.defaultLevelUses, 0);
    EXPECT_FALSE(log.contains("security level of zero"));

    auto config = configuration("Level0");
    // Two contexts are set up from one configuration, and the count of 2 below shows that the
    // handler is told for each context, not once per configuration.
    for (int i = 0; i < 2; ++i)
    {
        SslCtxPtr context(SSL_CTX_new(TLS_method()));
        cert::applyOpenSslSecurityLevel(context.get(), config.get());
        EXPECT_EQ(SSL_CTX_get_security_level(context.get()), 0);
    }
    EXPECT_EQ(handler.defaultLevelUses, 2);
    EXPECT_TRUE(log.contains("The server is currently configured to use OpenSSL with a security level of zero."));

    SslCtxPtr context(SSL_CTX_new(TLS_method()));
    cert::applyOpenSslSecurityLevel(context.get(), configuration("Level3").get());
    EXPECT_EQ(SSL_CTX_get_security_level(context.get()), 3);
}

TEST_F(SecurityLevelTest, ContextsSpeakAtLeastTls12)
{
    struct Case
    {
        long before;
        long after;
    };
    for (const Case c :
         {Case{0, TLS1_2_VERSION}, Case{TLS1_VERSION, TLS1_2_VERSION}, Case{TLS1_3_VERSION, TLS1_3_VERSION}})
    {
        SslCtxPtr context(SSL_CTX_new(TLS_method()));
        SSL_CTX_set_min_proto_version(context.get(), c.before);
        cert::applyOpenSslSecurityLevel(context.get(), nullptr);
        EXPECT_EQ(SSL_CTX_get_min_proto_version(context.get()), c.after) << c.before;
    }

    // A peer that offers only TLS 1.1 is refused; without the set-up step the same client would talk to it.
    vqtest::OpenSslServer server({"-cert", pki->path("sha1leaf.pem"), "-key", pki->path("sha1leaf.key"), "-cipher",
                                  "DEFAULT@SECLEVEL=0", "-tls1_1"});
    ASSERT_EQ(server.failure(), "");
    // Both runs start from a minimum of TLS 1.0 and differ in the set-up step alone. No verify
    // mode is set, so the certificate has no say in the result.
    const auto connect = [&](bool applied) {
        return vqtest::clientHandshake(server.port(), [&](boost::asio::ssl::context& context) {
            SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_VERSION);
            if (applied)
                cert::applyOpenSslSecurityLevel(context.native_handle(), nullptr);
            // Set last in both runs, because OpenSSL 3 refuses TLS 1.1 above level 0, and then the
            // level instead of the minimum version would decide.
            SSL_CTX_set_security_level(context.native_handle(), 0);
        });
    };
    // The control run has to succeed first; if this client could not talk to the server at all,
    // the refusal below would prove nothing.
    ASSERT_EQ(connect(false), "");
    EXPECT_NE(connect(true), "");
}

TEST_F(SecurityLevelTest, Sha1SignedChainPassesWithOneWarningOnlyWhenAsked)
{
    // At plain level 2 the SHA-1 signature ends the handshake, and neither the log nor the handler
    // hears of it.
    EXPECT_NE(connect("sha1leaf", "sha1ca", configuration("Level2").get()), "");
    EXPECT_FALSE(log.contains("weak Signature Algorithm"));
    EXPECT_TRUE(handler.sha1Names.empty());

    EXPECT_EQ(connect("sha1leaf", "sha1ca", configuration("level2withsha1").get()), "");
    // The root is signed with SHA-1 too, but it is self-signed; exactly one warning is expected,
    // and it must name the leaf.
    int warnings = 0;
    for (const auto& [level, text] : log.lines())
        if (text.find("weak Signature Algorithm") != std::string::npos)
        {
            ++warnings;
            EXPECT_EQ(level, Info);
            EXPECT_EQ(text, "Warning use of of weak Signature Algorithm in Certificate: 'old.local' with thumbprint " +
                                sha1Fingerprint("sha1leaf"));
        }
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(handler.sha1Names, std::vector<std::string>{"old.local"});
}

// OpenSSL rates a 1024-bit RSA key at about 80 bits of security, while level 2 asks for 112. The
// leaf also has a SHA-1 signature, so the test makes sure that no warning claims it was accepted.
TEST_F(SecurityLevelTest, ChainRefusedForAnotherReasonStaysRefused)
{
    // A 1024-bit key is too short for level 2, SHA-1 warning or not.
    EXPECT_NE(connect("shortleaf", "shortca", configuration("Level2WithSha1").get()), "");
    EXPECT_FALSE(log.contains("weak Signature Algorithm"));
}

// Stands in for the callback that was installed before; 0 means refusal.
int refuseEverything(const SSL*, const SSL_CTX*, int, int, int, void*, void*)
{
    return 0;
}

// Returns 7 instead of 1, so that a result passed on unchanged can be told from the 1 which the
// tested callback returns for its own permission.
int allowEverything(const SSL*, const SSL_CTX*, int, int, int, void*, void*)
{
    return 7;
}

TEST_F(SecurityLevelTest, CallbackDecidesOnlySha1CertificateSignatures)
{
    auto load = [](const std::string& pem) {
        // The memory BIO reads straight from the string's buffer without copying it, so the text
        // must live until the certificate is parsed.
        cert::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
        return cert::X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    };
    const auto noCn = load(pki->read("noCn.pem"));

    // These entries are built by hand and passed as the callback's last argument, the place where
    // OpenSSL hands over the context's extra data. No context or registry is needed this way.
    cert::TlsContextRegistration refusing{&refuseEverything, &log, nullptr};
    cert::TlsContextRegistration allowing{&allowEverything, &log, nullptr};

    // The previous callback's yes stands.
    EXPECT_EQ(cert::weakSignatureSecurityCallback(nullptr, nullptr, SSL_SECOP_CA_MD, 0, 0, noCn.get(), &allowing), 7);
    // Other operations, or no certificate: refused as before.
    EXPECT_EQ(cert::weakSignatureSecurityCallback(nullptr, nullptr, SSL_SECOP_EE_KEY, 0, 0, noCn.get(), &refusing), 0);
    EXPECT_EQ(cert::weakSignatureSecurityCallback(nullptr, nullptr, SSL_SECOP_PEER_CA_MD, 0, 0, nullptr, &refusing), 0);
    // None of the three calls above may warn: one was already allowed, the other two stay refused.
    EXPECT_TRUE(log.lines().empty());

    // A SHA-1 signature is let through; without a common name the name reads "<failed fetch>".
    EXPECT_EQ(cert::weakSignatureSecurityCallback(nullptr, nullptr, SSL_SECOP_PEER_CA_MD, 0, 0, noCn.get(), &refusing),
              1);
    EXPECT_TRUE(
        log.contains("Warning use of of weak Signature Algorithm in Certificate: '<failed fetch>' with thumbprint " +
                     sha1Fingerprint("noCn")));
    EXPECT_EQ(handler.sha1Names, std::vector<std::string>{"<failed fetch>"});
}

// Registering again must update the entry of the context, not add another or chain the callback to
// itself.
TEST_F(SecurityLevelTest, RegisteringAContextTwiceKeepsOneEntryAndTheCallbackSane)
{
    SslCtxPtr context(SSL_CTX_new(TLS_method()));
    vqtest::RecordingReporter second;
    cert::registerWeakSignatureWarning(context.get(), log);
    // Measured after the first registration: a freed context of an earlier test may have had this address.
    const auto afterFirst = cert::tlsContextRegistrySize();
    cert::registerWeakSignatureWarning(context.get(), second);
    EXPECT_EQ(cert::tlsContextRegistrySize(), afterFirst);

    // The extra data of the context points to the registry entry, which is how the callback finds
    // its reporter and the callback it replaced.
    const auto* entry = static_cast<const cert::TlsContextRegistration*>(SSL_CTX_get0_security_ex_data(context.get()));
    ASSERT_NE(entry, nullptr);
    // At the second registration the context already carries our callback. Storing that as the
    // previous one would make the callback call itself without end.
    EXPECT_NE(entry->previousCallback, &cert::weakSignatureSecurityCallback);
    // The reporter given last wins.
    EXPECT_EQ(entry->reporting, &second);
    EXPECT_EQ(SSL_CTX_get_security_callback(context.get()), &cert::weakSignatureSecurityCallback);
}

}  // namespace
