// What the path rules add to judging one candidate path: a leaf with several alternative names below an
// authority limited by DNS, IP and directory subtrees, below a root.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>
#include <vector>

#include "corelib/pki/x509/X509Certificate.h"
#include "corelib/pki/x509/X509CertificateCollection.h"
#include "corelib/pki/x509/X509PathRules.h"

namespace
{

// Builds a three-certificate chain with OpenSSL, turns it into the library's own certificate
// objects and times X509PathRules::Check over it. Each certificate is made and signed as an
// OpenSSL X509, then carried over as DER. The leaf and the intermediate form the path, while the
// root is handed over apart as the anchor. All of this is done before the timed loop, so only the
// check is measured. One RSA key serves the whole chain, which is why signing needs no separate
// issuer key.
X509* makeCertificate(EVP_PKEY* key, const char* subject, X509* issuer, const std::vector<std::string>& extensions)
{
    X509* certificate = X509_new();
    // X.509 versions are encoded from zero, so 2 stands for v3, the version that allows
    // extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), static_cast<long>(extensions.size()) + 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Allowed Org"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(subject), -1, -1, 0);
    // Without an issuer the certificate names itself, as a root does. The name is copied here, so
    // its entries have to be added first.
    X509_set_issuer_name(certificate, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(certificate, key);
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer != nullptr ? issuer : certificate, certificate, nullptr, nullptr, 0);
    for (const std::string& line : extensions)
    {
        // Split at the first equals sign: "basicConstraints=critical,CA:true" gives the name
        // "basicConstraints" and the value "critical,CA:true".
        const std::size_t equals = line.find('=');
        X509_EXTENSION* extension =
            X509V3_EXT_conf(nullptr, &context, line.substr(0, equals).c_str(), line.substr(equals + 1).c_str());
        // X509_add_ext stores a copy, so the extension made here still has to be freed.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(certificate, key, EVP_sha256());
    return certificate;
}

corelib::CountedPtr<corelib::X509Certificate> ours(X509* certificate)
{
    // A null pointer makes i2d_X509 allocate the buffer itself, which the caller then releases
    // with OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    corelib::ByteArray bytes;
    bytes.Assign(length, der);
    OPENSSL_free(der);
    return corelib::CreateX509Certificate(bytes);
}

void BM_PathRulesConstrainedPath(benchmark::State& state)
{
    EVP_PKEY* key = EVP_RSA_gen(1024);
    X509* root = makeCertificate(key, "Bench Root", nullptr, {"basicConstraints=critical,CA:true"});
    X509* inter =
        makeCertificate(key, "Bench Inter", root,
                        {"basicConstraints=critical,CA:true",
                         "nameConstraints=critical,permitted;DNS:allowed.test,permitted;IP:192.168.0.0/255.255.0.0,"
                         "excluded;DNS:evil.allowed.test,excluded;IP:192.168.66.0/255.255.255.0"});
    std::string names = "subjectAltName=IP:192.168.1.1";
    for (int i = 0; i < 8; ++i)
        names += ",DNS:host" + std::to_string(i) + ".allowed.test";
    X509* leaf = makeCertificate(key, "Bench Leaf", inter, {"basicConstraints=CA:false", names});
    auto path = corelib::MakeCounted<corelib::X509CertificateCollection>();
    path->Add(ours(leaf));
    path->Add(ours(inter));
    const corelib::CountedPtr<corelib::X509Certificate> anchor = ours(root);
    for (auto _ : state)
        benchmark::DoNotOptimize(corelib::X509PathRules::Check(path.get(), anchor.get()));
    // Zero means that the path keeps the rules. The result is tested once after the loop, so the
    // comparison adds nothing to the timing.
    if (corelib::X509PathRules::Check(path.get(), anchor.get()) != 0)
        state.SkipWithError("the bench path does not keep its constraints");
    X509_free(leaf);
    X509_free(inter);
    X509_free(root);
    EVP_PKEY_free(key);
}

}  // namespace

BENCHMARK(BM_PathRulesConstrainedPath);
