/*
 * Checks how PKCS#12 files are loaded into a TLS context, exported as PEM and asked for wildcard
 * names, and how trust stores are collected from directories. The fixture builds one small PKI for
 * the suite and keeps the bytes of the server's file, which most tests pass on as they are.
 * Results are compared with the openssl command line where it can produce the same thing. Failures
 * are expected as Boost system errors whose category tells an OpenSSL problem from a file problem.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/system/system_error.hpp>
#include <openssl/ssl.h>

#include "TestPki.h"
#include "TlsHandshake.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/tls/CertificateStore.h"
#include "common/tls/CertificateText.h"
#include "common/tls/Pkcs12.h"
#include "common/utils/Base64.h"
#include "common/utils/ConfiguredFile.h"
#include "tests/support/RecordingReporter.h"

namespace
{

using vqtest::TestPki;

class Pkcs12Test : public ::testing::Test
{
protected:
    // The server certificate hangs below an intermediate, which hangs below the root, so its
    // PKCS#12 file carries two further certificates. The star certificate is issued by the root
    // directly and its file carries none, which gives the tests the case without a chain.
    static void SetUpTestSuite()
    {
        pki = new TestPki();
        pki->make(TestPki::CertRequest("root", "/CN=P12 Root").asCa());
        pki->make(TestPki::CertRequest("intermediate", "/CN=P12 Intermediate").asCa().by("root").keyOf("ec"));
        pki->make(TestPki::CertRequest("server", "/CN=localhost")
                      .by("intermediate")
                      .keyOf("ec")
                      .ext("subjectAltName=DNS:localhost"));
        pki->make(TestPki::CertRequest("star", "/CN=*").by("root"));
        p12 = new std::string(pki->pkcs12("server", "s3cret", {"intermediate", "root"}));
        // The returned bytes are not used here. The call is made for star.p12, which later tests
        // open by name.
        pki->pkcs12("star", "pw", {});
    }
    static void TearDownTestSuite()
    {
        delete p12;
        delete pki;
    }

    static TestPki* pki;
    static std::string* p12;
};

TestPki* Pkcs12Test::pki = nullptr;
std::string* Pkcs12Test::p12 = nullptr;

TEST_F(Pkcs12Test, ServerContextFromPkcs12SendsItsChainWithoutTheRoot)
{
    // openssl s_client trusts only the root, so the handshake succeeds only when we send the intermediate.
    const unsigned short port = vqtest::freeLocalPort();
    std::string clientOutput;
    int clientExit = -1;
    const std::string result = vqtest::serverHandshake(
        port,
        [&](boost::asio::ssl::context& context) {
            cert::X509Ptr certificate = cert::useCertificateFromPkcs12(context.native_handle(), *p12, "s3cret", true);
            EXPECT_EQ(cert::formatX509Name(X509_get_subject_name(certificate.get())), "CN=localhost");
            // OpenSSL hands out its own list here, so it must not be freed.
            STACK_OF(X509)* extra = nullptr;
            SSL_CTX_get_extra_chain_certs(context.native_handle(), &extra);
            // The file holds the intermediate and the root, yet only the intermediate may be sent:
            // a client has to own the root already. The assertion also guards the access to
            // element 0 below.
            ASSERT_EQ(sk_X509_num(extra), 1);
            EXPECT_EQ(cert::formatX509Name(X509_get_subject_name(sk_X509_value(extra, 0))), "CN=P12 Intermediate");
        },
        [&] {
            // The client checks both chain and host name, and -verify_return_error makes it give
            // up on a bad chain. Without that option s_client would report the error and still
            // connect.
            clientExit =
                vqtest::runProgram({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-CAfile",
                                    pki->path("root.pem"), "-verify_return_error", "-verify_hostname", "localhost"},
                                   clientOutput);
        });
    EXPECT_EQ(result, "");
    EXPECT_EQ(clientExit, 0) << clientOutput;
    EXPECT_NE(clientOutput.find("Verify return code: 0 (ok)"), std::string::npos) << clientOutput;
}

TEST_F(Pkcs12Test, WrongPasswordThrowsAnOpenSslErrorAndLeavesTheContextAlone)
{
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_method()), &SSL_CTX_free);
    cert::useCertificateFromPkcs12(context.get(), pki->pkcs12("star", "pw", {}), "pw", false);
    // A borrowed pointer, used only for comparison: if a failed load replaced the certificate, the
    // address would differ.
    X509* before = SSL_CTX_get0_certificate(context.get());
    ASSERT_NE(before, nullptr);

    // Two kinds of failure are covered: a sound file opened with the wrong password, and bytes
    // that are no PKCS#12 at all. Both must carry a non-zero code from OpenSSL's category.
    for (const std::string& bytes : {*p12, std::string("not a pkcs12 file")})
    {
        try
        {
            cert::useCertificateFromPkcs12(context.get(), bytes, "wrong", true);
            // Reached only if nothing was thrown. The catch block's checks would be skipped
            // silently otherwise.
            ADD_FAILURE() << "no exception";
        }
        catch (const boost::system::system_error& e)
        {
            EXPECT_EQ(e.code().category(), boost::asio::error::get_ssl_category());
            EXPECT_NE(e.code().value(), 0);
        }
        EXPECT_EQ(SSL_CTX_get0_certificate(context.get()), before);
    }
    EXPECT_THROW(cert::parsePkcs12(*p12, ""), boost::system::system_error);
}

TEST_F(Pkcs12Test, ExportGivesTheSamePemAsTheOpensslCommandLine)
{
    utils::ConfiguredFile file = utils::ConfiguredFile::inlineFile(*p12);
    std::string key, certificate, chain;
    cert::exportPkcs12AsPem(file, "s3cret", key, certificate, &chain);
    // The key is compared with what openssl pkey writes from the key file, so both sides are in
    // that command's PEM form.
    EXPECT_EQ(key, pki->run("openssl pkey -in server.key"));
    EXPECT_EQ(certificate, pki->read("server.pem"));
    // Unlike the chain sent in a handshake, the exported one includes the root, after the
    // intermediate.
    EXPECT_EQ(chain, pki->read("intermediate.pem") + pki->read("root.pem"));

    // A file without further certificates leaves the chain text alone.
    utils::ConfiguredFile single = utils::ConfiguredFile::inlineFile(pki->read("star.p12"));
    std::string untouched = "unchanged";
    // The key and certificate strings still hold the server's text from the first export. The
    // check against star.pem below shows that the certificate is replaced, not appended to.
    cert::exportPkcs12AsPem(single, "pw", key, certificate, &untouched);
    EXPECT_EQ(untouched, "unchanged");
    EXPECT_EQ(certificate, pki->read("star.pem"));
}

TEST_F(Pkcs12Test, WildcardQuestionOfAPkcs12File)
{
    EXPECT_TRUE(cert::pkcs12FileHasWildcardName(pki->path("star.p12"), "pw"));
    EXPECT_FALSE(cert::pkcs12FileHasWildcardName(pki->path("server.p12"), "s3cret"));
    // A wrong password must throw, since an answer of false would read as "no wildcard".
    EXPECT_THROW(cert::pkcs12FileHasWildcardName(pki->path("star.p12"), "bad"), boost::system::system_error);
    try
    {
        cert::pkcs12FileHasWildcardName(pki->path("missing.p12"), "pw");
        ADD_FAILURE() << "no exception";
    }
    catch (const boost::system::system_error& e)
    {
        // A missing file is reported as ENOENT in the system category, which callers can tell
        // apart from an OpenSSL error.
        EXPECT_EQ(e.code(), boost::system::error_code(ENOENT, boost::system::system_category()));
    }
}

TEST_F(Pkcs12Test, TrustStoreCollectsSystemAndConfiguredCertificates)
{
    namespace fs = std::filesystem;
    const fs::path system = pki->dir() / "system";
    const fs::path configured = pki->dir() / "configured";
    fs::create_directories(system);
    fs::copy_file(pki->path("root.pem"), system / "root.pem");
    // The link leads to the same root, which must be counted once: the system directory adds 1 to
    // every expected count.
    fs::create_symlink(system / "root.pem", system / "1a2b3c4d.0");  // the store's hash links
    // It has the PEM frame but no certificate inside. It must be logged and skipped without losing
    // the good root beside it. The temporary stream closes at the end of the statement, so the
    // file is complete before it is read.
    std::ofstream(system / "broken.pem") << "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";

    struct Case
    {
        const char* what;
        std::vector<std::string> configuredFiles;
        std::vector<std::string> policyFiles;
        std::size_t expected;
    };
    // The counts include the system root: root alone is 1, root with intermediate and star is 3.
    // With a policy subfolder the files beside it are ignored, which leaves root and server, 2.
    const Case cases[] = {
        {"no directory", {}, {}, 1},
        {"directory", {"intermediate", "star"}, {}, 3},
        {"policy subfolder wins", {"intermediate", "star"}, {"server"}, 2},
    };
    for (const auto& c : cases)
    {
        // Clears what the case before left behind, above all a policy folder, which would hide the
        // other files.
        fs::remove_all(configured);
        for (const auto& name : c.configuredFiles)
        {
            fs::create_directories(configured);
            fs::copy_file(pki->path(name + ".pem"), configured / (name + ".pem"));
        }
        for (const auto& name : c.policyFiles)
        {
            fs::create_directories(configured / "policy");
            fs::copy_file(pki->path(name + ".pem"), configured / "policy" / (name + ".pem"));
        }
        vqtest::RecordingReporter log;
        const std::string directory = c.configuredFiles.empty() ? "" : configured.string();
        cert::CertificateStore store = cert::buildTrustStoreProviders(directory, log, system.string());
        ASSERT_NE(store.store(), nullptr);
        EXPECT_EQ(static_cast<std::size_t>(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.store()))), c.expected)
            << c.what;
        // The system store is one provider, and a configured directory adds a second.
        EXPECT_EQ(store.providers().size(), directory.empty() ? 1u : 2u);
        EXPECT_TRUE(log.contains("Failed to read certificate form system cert store: ")) << c.what;
    }

    // A configured directory that does not exist yet is created and yields nothing.
    vqtest::RecordingReporter log;
    const fs::path missing = pki->dir() / "missing" / "certs";
    cert::CertificateStore store = cert::buildTrustStoreProviders(missing.string(), log, system.string());
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.store())), 1);

    // An unreadable system store is reported and the rest still works.
    log.clear();
    // This uses the directory as the last case left it, with server.pem in its policy folder. That
    // one certificate is the whole expected store, so a change to the order of the cases changes
    // the count below.
    cert::CertificateStore partial =
        cert::buildTrustStoreProviders(configured.string(), log, (pki->dir() / "none").string());
    EXPECT_TRUE(log.contains("Failed to open system cert store"));
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(partial.store())), 1);
    // Releasing passes ownership to the caller, who must free the store, and leaves the object
    // with a null pointer.
    X509_STORE_free(partial.release());
    EXPECT_EQ(partial.store(), nullptr);
}

TEST_F(Pkcs12Test, AgentCertificateSubjectFromTheSettingWithItsConfiguredPassword)
{
    const auto configuration = [&](const std::string& agentSection) {
        // The directory is named after the length of the section, so configurations used in one
        // test need sections of different lengths or they would overwrite each other's file.
        const std::string dir = pki->path("agent-config-" + std::to_string(agentSection.size()));
        std::filesystem::create_directories(dir);
        // The temporary stream is flushed and closed at the end of this statement, before the
        // configuration manager reads the file.
        std::ofstream(dir + "/vq.ini") << "[Server]\nAppDataDir=" << dir << "\n[Agent]\n" << agentSection;
        return std::make_unique<utils::ConfigurationManager>(
            DummyIReporting::instance(), std::filesystem::path(dir + "/vq.ini"),
            utils::ConfigurationManager::Role::Server, nullptr, std::filesystem::path(dir + "/policy.ini"));
    };
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_method()), &SSL_CTX_free);

    const auto withFile = configuration("AgentCertificateForServerConnection=base64:" + utils::encodeBase64(*p12) +
                                        "\nAgentCertificateForServerConnectionPassword=s3cret\n");
    // The subject comes in the slash form here, not in the CN=localhost form that formatX509Name
    // gives. The same call also loads the certificate into the context, as the next check shows.
    EXPECT_EQ(cert::agentCertificateSubject(withFile.get(), context.get()), "/CN=localhost");
    EXPECT_NE(SSL_CTX_get0_certificate(context.get()), nullptr);
    // A password passed in takes precedence over the configured one, which is correct and would
    // have succeeded.
    EXPECT_THROW(cert::agentCertificateSubject(withFile.get(), context.get(), "wrong"), boost::system::system_error);

    const auto withoutFile = configuration("");
    // No configured certificate is a normal state and gives no value instead of an error, and so
    // does a null configuration.
    EXPECT_EQ(cert::agentCertificateSubject(withoutFile.get(), context.get()), std::nullopt);
    EXPECT_EQ(cert::agentCertificateSubject(nullptr, context.get()), std::nullopt);
}

TEST_F(Pkcs12Test, MachineTrustStoreIsRead)
{
    // The test depends on the machine it runs on, so it is skipped where this directory does not
    // exist.
    if (!std::filesystem::is_directory("/etc/ssl/certs"))
        GTEST_SKIP() << "no system trust store";
    vqtest::RecordingReporter log;
    // Without the third argument the store is read from the default system location.
    cert::CertificateStore store = cert::buildTrustStoreProviders("", log);
    EXPECT_GT(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.store())), 10);
}

}  // namespace
