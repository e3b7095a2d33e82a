#include "console/legacy/ConsoleCertificateValidator.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "common/utils/Base64.h"
#include "console/legacy/MendrixDummyVerificationWrapper.h"
#include "console/legacy/MendrixRfc2818Verification.h"
#include "tests/console/legacy/TestCertificates.h"

namespace
{

using vqtest::makeCertificate;
using vqtest::TestCertificate;

const std::string kDisabledLine = "Certificate validation has failed and is disabled, check configuration if is intended";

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

    ConsoleCertificateValidator validator(const std::string& host, bool verify = true)
    {
        std::unique_ptr<impl::IVerifyCallback> callback;
        if (verify)
            callback = std::make_unique<impl::VerifyCallback<MendrixRfc2818Verification>>(
                MendrixRfc2818Verification(log, host));
        else
            callback = std::make_unique<impl::VerifyCallback<MendrixDummyVerificationWrapper<MendrixRfc2818Verification>>>(
                MendrixDummyVerificationWrapper<MendrixRfc2818Verification>(log, MendrixRfc2818Verification(log, host)));
        return ConsoleCertificateValidator(caDirectory.path().string(), std::move(callback),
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
    ConsoleCertificateValidator checker = validator("console.example.test");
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
    ConsoleCertificateValidator checker = validator("console.example.test");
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
    ConsoleCertificateValidator checker = validator("console.example.test");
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

TEST_F(ConsoleCertificateValidatorTest, UniversalWildcardNamesAnyHost)
{
    struct Case
    {
        const char* name;
        const char* commonName;
        const char* altNames;
    };
    const Case cases[] = {
        {"alternative name", "console", "DNS:*"},
        {"last common name", "*", "DNS:console.other.test"},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        ConsoleCertificateValidator checker = validator("anything.example.test");
        EXPECT_TRUE(checker.validate(signedLeaf(item.commonName, item.altNames), log));
    }
}

TEST_F(ConsoleCertificateValidatorTest, LeafWithoutAlternativeNamesIsRefusedEvenWhenVerificationIsOff)
{
    for (const bool verify : {true, false})
    {
        SCOPED_TRACE(verify);
        ConsoleCertificateValidator checker = validator("console.example.test", verify);
        EXPECT_THROW(checker.validate(signedLeaf("console.example.test", ""), log), std::runtime_error);
    }
}

TEST_F(ConsoleCertificateValidatorTest, DisabledVerificationAcceptsForeignSelfSignedCertificateLoudly)
{
    ConsoleCertificateValidator checker = validator("console.example.test", false);
    TestCertificate foreign = makeCertificate("other.example.test", "DNS:other.example.test");
    EXPECT_TRUE(checker.validate(vqtest::certificateData({foreign.certificate.get()}), log));
    EXPECT_TRUE(log.contains(kDisabledLine));
    EXPECT_TRUE(log.contains("Provided hostname \"console.example.test\" does not match"));

    log.clear();
    ConsoleCertificateValidator strict = validator("console.example.test", true);
    EXPECT_THROW(strict.validate(vqtest::certificateData({foreign.certificate.get()}), log), std::runtime_error);
    EXPECT_FALSE(log.contains(kDisabledLine));
}

TEST_F(ConsoleCertificateValidatorTest, WrongHostIsRefused)
{
    ConsoleCertificateValidator checker = validator("console.example.test");
    EXPECT_THROW(checker.validate(signedLeaf("other.example.test", "DNS:other.example.test"), log),
                 std::runtime_error);
    EXPECT_TRUE(log.contains("Provided hostname \"console.example.test\" does not match"));
}

// The host as configured and the name on the certificate may differ by a name look-up in either direction.
TEST_F(ConsoleCertificateValidatorTest, NameLookUpBridgesAddressAndHostName)
{
    {
        ConsoleCertificateValidator checker = validator("127.0.0.1");
        EXPECT_TRUE(checker.validate(signedLeaf("localhost", "DNS:localhost"), log));
        EXPECT_TRUE(log.contains("Provided hostname \"127.0.0.1\" does not match"));
    }
    log.clear();
    {
        ConsoleCertificateValidator checker = validator("localhost");
        EXPECT_TRUE(checker.validate(signedLeaf("loopback", "IP:127.0.0.1,IP:::1"), log));
        EXPECT_TRUE(log.contains("Provided hostname \"localhost\" does not match"));
    }
}

}  // namespace
