/*
 * Checks the text forms made from X.509 certificates: names, alternative names, PEM chains and the
 * short subject text, along with the question whether a certificate is a wildcard. The fixture has
 * the certificates made once for the suite, and the tests fetch them by name through a cache of
 * parsed objects. PEM files written by the openssl command line serve as the expected chain text.
 */
#include <gtest/gtest.h>

#include <map>

#include <openssl/pem.h>

#include "TestPki.h"
#include "common/tls/CertificateText.h"
#include "common/tls/OpenSslPointers.h"

namespace
{

using vqtest::TestPki;

// Parses the first certificate in the text and gives a null pointer if there is none. The memory
// BIO reads the string in place, so the text must live as long as the BIO.
cert::X509Ptr loadPem(const std::string& text)
{
    cert::BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    return cert::X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

class CertificateTextTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        pki = new TestPki();
        pki->make(TestPki::CertRequest("names", "/C=US/O=Acme, Inc./CN=srv")
                      .ext("subjectAltName=DNS:a.example,IP:10.0.0.1,IP:::1,email:x@y.example,DNS:b.example"));
        pki->make(TestPki::CertRequest("sanStar", "/CN=srv").keyOf("ec").ext("subjectAltName=DNS:*"));
        pki->make(TestPki::CertRequest("cnStar", "/CN=*").keyOf("ec"));
        pki->make(TestPki::CertRequest("domainStar", "/CN=*.example.com")
                      .keyOf("ec")
                      .ext("subjectAltName=DNS:*.example.com"));
        pki->make(TestPki::CertRequest("sanStarCnStar", "/CN=*").keyOf("ec").ext("subjectAltName=DNS:x.example"));
    }
    // The certificates read go with the files they were read from: a repeated run makes new ones.
    static void TearDownTestSuite()
    {
        loaded.clear();
        delete pki;
        pki = nullptr;
    }

    // Parses a certificate on first use and keeps it in the map. The returned pointer is borrowed:
    // callers must not free it, and it ends when the suite's teardown clears the map.
    static X509* certificate(const std::string& name)
    {
        auto& slot = loaded[name];
        if (!slot)
            slot = loadPem(pki->read(name + ".pem"));
        return slot.get();
    }

    static TestPki* pki;
    static inline std::map<std::string, cert::X509Ptr> loaded;
};

TestPki* CertificateTextTest::pki = nullptr;

TEST_F(CertificateTextTest, NameIsWrittenLastEntryFirstWithRfc2253Escapes)
{
    EXPECT_EQ(cert::formatX509Name(X509_get_subject_name(certificate("names"))), "CN=srv;O=Acme\\, Inc.;C=US");
    // An entry OpenSSL does not know writes nothing, not even its separator.
    // The openssl command line drops attributes it does not know, so this name is built here.
    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> name(X509_NAME_new(), &X509_NAME_free);
    // The 1 makes OpenSSL take the text only as a dotted number, not as a name to look up.
    std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> unknown(OBJ_txt2obj("1.2.3.4.5", 1), &ASN1_OBJECT_free);
    X509_NAME_add_entry_by_OBJ(name.get(), unknown.get(), MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("odd"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("srv"), -1, -1,
                               0);
    // Written backwards, srv comes first and gets its separator because another entry follows.
    // That entry then adds nothing, so the semicolon stays at the end.
    EXPECT_EQ(cert::formatX509Name(name.get()), "CN=srv;");
    EXPECT_EQ(cert::formatX509Name(nullptr), "");
}

TEST_F(CertificateTextTest, AlternativeNamesListDnsAndAddressesInOrder)
{
    // The email entry between ::1 and b.example is left out.
    EXPECT_EQ(cert::subjectAltNamesText(certificate("names")), "a.example, 10.0.0.1, ::1, b.example");
    // A certificate without the extension gives no value rather than an empty text.
    EXPECT_EQ(cert::subjectAltNamesText(certificate("cnStar")), std::nullopt);
    EXPECT_EQ(cert::subjectAltNamesText(nullptr), std::nullopt);
}

TEST_F(CertificateTextTest, WildcardMeansExactlyStar)
{
    struct Case
    {
        const char* name;
        bool wildcard;
    };
    // The common name counts here even beside alternative names: sanStarCnStar is a wildcard
    // through its CN although it lists x.example. A star with a domain after it, as in domainStar,
    // is not one.
    for (const auto& c : {Case{"sanStar", true}, Case{"cnStar", true}, Case{"domainStar", false}, Case{"names", false},
                          Case{"sanStarCnStar", true}})
        EXPECT_EQ(cert::hasWildcardName(certificate(c.name)), c.wildcard) << c.name;
    EXPECT_FALSE(cert::hasWildcardName(nullptr));
}

TEST_F(CertificateTextTest, ChainIsThePemOfEachCertificateInOrder)
{
    // openssl x509 writes the same PEM form, so its files are the expected text.
    EXPECT_EQ(cert::chainToPem(std::vector<X509*>{certificate("names"), certificate("cnStar")}),
              pki->read("names.pem") + pki->read("cnStar.pem"));
    EXPECT_EQ(cert::chainToPem(std::vector<X509*>{}), "");
}

TEST_F(CertificateTextTest, SubjectTextOfPemOrTheTextCutTo100Characters)
{
    // Words before the PEM block are skipped.
    EXPECT_EQ(cert::certificateSubjectText("some words\n" + pki->read("names.pem")), "CN=srv;O=Acme\\, Inc.;C=US");
    const std::string noCertificate(300, 'x');
    EXPECT_EQ(cert::certificateSubjectText(noCertificate), std::string(100, 'x'));
    EXPECT_EQ(cert::certificateSubjectText("short"), "short");
}

}  // namespace
