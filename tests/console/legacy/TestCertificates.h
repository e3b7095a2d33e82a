/*
 * Makes short-lived X.509 certificates in memory and turns them into the encodings a test passes
 * on: DER, length-prefixed records in base64, and PEM as text or as a file. Key and certificate
 * are made together, and a pair made earlier can be passed back in as the issuer of the next, so a
 * CA has to exist before its leaves. The encoders take a plain X509 pointer and leave its
 * ownership with the caller. Most failures to make, sign or write something surface as
 * std::runtime_error.
 */
#pragma once

// Certificates made for one test with OpenSSL: a CA and leaves it signs, in the console library's record form.

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "common/tls/OpenSslPointers.h"
#include "common/utils/Base64.h"

namespace vqtest
{

// The private key stays beside its certificate because signing a leaf takes the issuer's key as
// well as its name.
struct TestCertificate
{
    cert::EvpPkeyPtr key;
    cert::X509Ptr certificate;
};

inline cert::EvpPkeyPtr makeKey()
{
    // Generation returns null on failure, which the check below turns into an exception before the
    // key is used.
    cert::EvpPkeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        throw std::runtime_error("cannot make a key");
    return key;
}

// `subjectAltNames` in OpenSSL's configuration form ("DNS:localhost,IP:127.0.0.1"); empty: no extension.
// Without an issuer the certificate signs itself.
inline TestCertificate makeCertificate(const std::string& commonName, const std::string& subjectAltNames,
                                       const TestCertificate* issuer = nullptr, bool isCa = false,
                                       const std::string& organization = "")
{
    TestCertificate made{makeKey(), cert::X509Ptr(X509_new())};
    X509* x509 = made.certificate.get();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(x509, 2);
    // One counter serves the whole process, so two certificates from the same issuer get different
    // serial numbers.
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(x509), serial++);
    // Offsets are seconds from now: valid since an hour ago, for another 24 hours.
    X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600L * 24);
    X509_set_pubkey(x509, made.key.get());
    X509_NAME* name = X509_get_subject_name(x509);
    if (!organization.empty())
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(organization.c_str()), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    // A self-signed certificate takes its own subject as issuer, so the name entries above must be
    // complete before it is copied.
    X509* issuerCertificate = issuer != nullptr ? issuer->certificate.get() : x509;
    X509_set_issuer_name(x509, X509_get_subject_name(issuerCertificate));

    X509V3_CTX context;
    // With no configuration database, an extension value has to be complete in itself and cannot
    // refer to a section.
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuerCertificate, x509, nullptr, nullptr, 0);
    auto addExtension = [&](int nid, const std::string& value) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
        if (extension == nullptr)
            throw std::runtime_error("cannot make extension " + value);
        // The certificate stores its own copy, so the local extension is freed right after.
        X509_add_ext(x509, extension, -1);
        X509_EXTENSION_free(extension);
    };
    addExtension(NID_basic_constraints, isCa ? "critical,CA:TRUE" : "CA:FALSE");
    if (isCa)
        addExtension(NID_key_usage, "critical,keyCertSign,cRLSign");
    if (!subjectAltNames.empty())
        addExtension(NID_subject_alt_name, subjectAltNames);

    EVP_PKEY* signingKey = issuer != nullptr ? issuer->key.get() : made.key.get();
    // Signing comes last because the signature covers the names, dates and extensions set above.
    if (X509_sign(x509, signingKey, EVP_sha256()) == 0)
        throw std::runtime_error("cannot sign");
    return made;
}

inline std::string derOf(X509* certificate)
{
    // A null buffer makes i2d_X509 allocate one, which the caller has to release with
    // OPENSSL_free.
    unsigned char* buffer = nullptr;
    const int length = i2d_X509(certificate, &buffer);
    std::string der(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(length));
    OPENSSL_free(buffer);
    return der;
}

// Raw records: a 32-bit little-endian length followed by the bytes.
inline std::string recordOf(const std::string& bytes, std::optional<std::uint32_t> claimedLength = std::nullopt)
{
    // A claimed length lets the header disagree with the data: three bytes get the header 03 00 00
    // 00, but with a claim of 500 they get F4 01 00 00.
    const std::uint32_t length = claimedLength.value_or(static_cast<std::uint32_t>(bytes.size()));
    std::string record;
    for (int shift = 0; shift < 32; shift += 8)
        record.push_back(static_cast<char>((length >> shift) & 0xff));
    return record + bytes;
}

// The base64 certificate data the console library hands over: the leaf first, then the rest of the chain.
inline std::string certificateData(const std::vector<X509*>& chain)
{
    // The records are joined first and encoded once, so their boundaries show only after decoding.
    std::string records;
    for (X509* certificate : chain)
        records += recordOf(derOf(certificate));
    return utils::encodeBase64(records);
}

inline std::string pemOf(X509* certificate)
{
    cert::BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), certificate);
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied before the BIO is
    // released.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

inline void writePem(X509* certificate, const std::string& path)
{
    // Mode "w" replaces an existing file; a failed open gives null and is caught before the write.
    cert::BioPtr bio(BIO_new_file(path.c_str(), "w"));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace vqtest
