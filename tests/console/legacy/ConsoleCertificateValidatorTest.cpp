#include "console/legacy/ConsoleCertificateValidator.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "common/utils/Base64.h"
#include "console/legacy/MendrixDummyVerificationWrapper.h"
#include "console/legacy/MendrixRfc2818Verification.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/console/legacy/ChainSeenOverTls.h"
#include "tests/console/legacy/TestCertificates.h"

namespace
{

using vqtest::makeCertificate;
using vqtest::TestCertificate;

const std::string kDisabledLine =
    "Certificate validation has failed and is disabled, check configuration if is intended";

class ConsoleCertificateValidatorTest : public ::testing::Test
{
protected:
    ConsoleCertificateValidatorTest()
        : ca(makeCertificate("Console Test CA", "", nullptr, true)),
          caDirectory("vq-console-ca"),
          systemDirectory("vq-console-roots")
    {
        vqtest::writePem(ca.certificate.get(), (caDirectory.path() / "ca.pem").string());
    }

    console::ConsoleCertificateValidator validator(const std::string& host, bool verify = true)
    {
        std::unique_ptr<impl::IVerifyCallback> callback;
        if (verify)
            callback = std::make_unique<impl::VerifyCallback<console::MendrixRfc2818Verification>>(
                console::MendrixRfc2818Verification(log, host));
        else
            callback = std::make_unique<
                impl::VerifyCallback<console::MendrixDummyVerificationWrapper<console::MendrixRfc2818Verification>>>(
                console::MendrixDummyVerificationWrapper<console::MendrixRfc2818Verification>(
                    log, console::MendrixRfc2818Verification(log, host)));
        return console::ConsoleCertificateValidator(caDirectory.path().string(), std::move(callback),
                                                    systemDirectory.path().string());
    }

    std::string signedLeaf(const std::string& commonName, const std::string& altNames)
    {
        TestCertificate leaf = makeCertificate(commonName, altNames, &ca);
        return vqtest::certificateData({leaf.certificate.get(), ca.certificate.get()});
    }

    vqtest::RecordingReporter log;
    TestCertificate ca;
    vqtest::TempDir caDirectory;
    vqtest::TempDir systemDirectory;
};

TEST_F(ConsoleCertificateValidatorTest, AcceptsChainNamingHostAndRemembersIt)
{
    console::ConsoleCertificateValidator checker = validator("console.example.test");
    const std::string data = signedLeaf("console.example.test", "DNS:console.example.test");
    EXPECT_TRUE(checker.validate(data, log));

    // The same data again is answered from memory: even without the CA it still passes.
    std::filesystem::remove(caDirectory.path() / "ca.pem");
    EXPECT_TRUE(checker.validate(data, log));
    // Other data is verified afresh and now fails.
    EXPECT_THROW(checker.validate(signedLeaf("console.example.test", "DNS:console.example.test"), log),
                 std::runtime_error);
    // A failure does not replace what was remembered.
    EXPECT_TRUE(checker.validate(data, log));
}

TEST_F(ConsoleCertificateValidatorTest, UnknownIssuerIsRefusedWithX509Text)
{
    console::ConsoleCertificateValidator checker = validator("console.example.test");
    TestCertificate otherCa = makeCertificate("Other CA", "", nullptr, true);
    TestCertificate leaf = makeCertificate("console.example.test", "DNS:console.example.test", &otherCa);
    try
    {
        checker.validate(vqtest::certificateData({leaf.certificate.get()}), log);
        FAIL() << "accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "unable to get local issuer certificate");
    }
}

TEST_F(ConsoleCertificateValidatorTest, MalformedDataIsRefused)
{
    console::ConsoleCertificateValidator checker = validator("console.example.test");
    TestCertificate leaf = makeCertificate("console.example.test", "DNS:console.example.test", &ca);
    const std::string der = vqtest::derOf(leaf.certificate.get());
    const std::string good = vqtest::recordOf(der);
    struct Case
    {
        const char* name;
        std::string records;
    };
    const Case cases[] = {
        {"record longer than the data", vqtest::recordOf(der, static_cast<std::uint32_t>(der.size() + 1))},
        {"one stray byte", good + std::string(1, '\x01')},
        {"three stray bytes", good + std::string(3, '\x01')},
        {"nothing at all", ""},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        EXPECT_THROW(checker.validate(utils::encodeBase64(item.records), log), std::runtime_error);
    }
    try
    {
        checker.validate(utils::encodeBase64(good + std::string(2, '\0')), log);
        FAIL() << "accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "certificate data is invalid");
    }
    EXPECT_THROW(checker.validate(utils::encodeBase64(vqtest::recordOf("not a certificate")), log), std::runtime_error);
    EXPECT_THROW(checker.validate("not base64 at all!", log), std::runtime_error);
}

TEST_F(ConsoleCertificateValidatorTest, LeafWithoutAlternativeNamesIsRefusedEvenWhenVerificationIsOff)
{
    for (const bool verify : {true, false})
    {
        SCOPED_TRACE(verify);
        console::ConsoleCertificateValidator checker = validator("console.example.test", verify);
        EXPECT_THROW(checker.validate(signedLeaf("console.example.test", ""), log), std::runtime_error);
    }
}

TEST_F(ConsoleCertificateValidatorTest, DisabledVerificationAcceptsForeignSelfSignedCertificateLoudly)
{
    console::ConsoleCertificateValidator checker = validator("console.example.test", false);
    TestCertificate foreign = makeCertificate("other.example.test", "DNS:other.example.test");
    EXPECT_TRUE(checker.validate(vqtest::certificateData({foreign.certificate.get()}), log));
    EXPECT_TRUE(log.contains(kDisabledLine));
    EXPECT_TRUE(log.contains("Provided hostname \"console.example.test\" does not match"));

    log.clear();
    console::ConsoleCertificateValidator strict = validator("console.example.test", true);
    EXPECT_THROW(strict.validate(vqtest::certificateData({foreign.certificate.get()}), log), std::runtime_error);
    EXPECT_FALSE(log.contains(kDisabledLine));
}

TEST_F(ConsoleCertificateValidatorTest, WrongHostIsRefused)
{
    console::ConsoleCertificateValidator checker = validator("console.example.test");
    EXPECT_THROW(checker.validate(signedLeaf("other.example.test", "DNS:other.example.test"), log), std::runtime_error);
    EXPECT_TRUE(log.contains("Provided hostname \"console.example.test\" does not match"));
}

// Only the configured name or address counts: the certificate arrives through a real TLS handshake on
// 127.0.0.1, as the console library receives it, and is judged against the host as configured. A name the
// host resolves to, an address's reverse name and a certificate naming "*" vouch for nothing.
TEST_F(ConsoleCertificateValidatorTest, OnlyTheConfiguredNameOrAddressMatches)
{
    struct Case
    {
        const char* commonName;
        const char* altNames;
        const char* host;
        bool accepted;
    };
    const Case cases[] = {
        {"localhost", "DNS:localhost", "localhost", true},
        {"localhost", "DNS:localhost", "LOCALHOST", true},
        {"localhost", "DNS:localhost", "127.0.0.1", false},
        {"localhost", "DNS:localhost,IP:127.0.0.1", "127.0.0.1", true},
        {"loopback", "IP:127.0.0.1,IP:::1", "localhost", false},
        {"loopback", "IP:127.0.0.1,IP:::1", "127.0.0.1", true},
        {"loopback", "IP:127.0.0.1,IP:::1", "::1", true},
        {"127.0.0.1", "DNS:console.example.test", "127.0.0.1", false},
        {"console", "DNS:*", "localhost", false},
        {"console", "DNS:*", "anything.example.test", false},
        {"*", "DNS:console.other.test", "anything.example.test", false},
        {"*", "IP:10.0.0.1", "localhost", false},
        {"console", "DNS:*.example.test", "console.example.test", true},
        {"console", "DNS:*.example.test", "example.test", false},
        {"console", "DNS:*.example.test", "a.b.example.test", false},
        {"console", "DNS:*.test", "console.test", false},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(std::string(item.altNames) + " for " + item.host);
        log.clear();
        TestCertificate leaf = makeCertificate(item.commonName, item.altNames, &ca);
        const std::string data = vqtest::chainSeenOverTls(leaf, {ca.certificate.get()});
        console::ConsoleCertificateValidator checker = validator(item.host);
        if (item.accepted)
        {
            EXPECT_TRUE(checker.validate(data, log));
        }
        else
        {
            EXPECT_THROW(checker.validate(data, log), std::runtime_error);
            EXPECT_TRUE(log.contains("Provided hostname \"" + std::string(item.host) + "\" does not match"));
        }
    }
}

}  // namespace
