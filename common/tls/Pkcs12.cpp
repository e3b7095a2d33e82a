/*
 * Unpacks PKCS#12 bytes into owned OpenSSL objects and puts them to use: loaded into a TLS
 * context, written out as PEM, or checked for a wildcard name. The other functions go through
 * parsePkcs12, directly or by way of useCertificateFromPkcs12, so they can count on a key and a
 * certificate being there. OpenSSL failures become exceptions, while smart pointers release what
 * was built up to then. The agent functions add the lookup of password and file in front of that.
 */
#include "common/tls/Pkcs12.h"

#include <fstream>
#include <iterator>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/tls/CertificateText.h"
#include "common/tls/OpenSslError.h"
#include "common/utils/ConfiguredFile.h"

namespace cert
{

namespace
{

// Lets a unique_ptr release the parsed structure when a later step throws.
struct Pkcs12Free
{
    void operator()(PKCS12* p) const noexcept { PKCS12_free(p); }
};

}  // namespace

Pkcs12Contents parsePkcs12(std::string_view bytes, const std::string& password)
{
    // Starts with an empty error queue, so that older entries of this thread are not taken for
    // this parse's failure.
    ERR_clear_error();
    // The BIO reads the caller's bytes in place, so they must stay alive until parsing is done.
    BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!bio)
        throwOpenSslError("BIO_new_mem_buf");
    std::unique_ptr<PKCS12, Pkcs12Free> pkcs12(d2i_PKCS12_bio(bio.get(), nullptr));
    if (!pkcs12)
        throwOpenSslError("d2i_PKCS12_bio");

    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (PKCS12_parse(pkcs12.get(), password.c_str(), &key, &certificate, &chain) != 1)
        throwOpenSslError("PKCS12_parse");
    // The raw pointers get their owners at once, so the throw below leaks nothing.
    Pkcs12Contents contents{EvpPkeyPtr(key), X509Ptr(certificate), X509StackPtr(chain)};
    // PKCS12_parse also succeeds on a file that lacks a key or a certificate. No OpenSSL error is
    // queued then, so one is put there for the exception.
    if (!contents.key || !contents.certificate)
    {
        ERR_put_error(ERR_LIB_PKCS12, 0, PKCS12_R_PARSE_ERROR, __FILE__, __LINE__);
        throwOpenSslError("PKCS12_parse");
    }
    return contents;
}

X509Ptr useCertificateFromPkcs12(SSL_CTX* context, std::string_view bytes, const std::string& password, bool addChain)
{
    Pkcs12Contents contents = parsePkcs12(bytes, password);
    // Checked before the context is touched, so that a bad file leaves the context as it was.
    if (X509_check_private_key(contents.certificate.get(), contents.key.get()) != 1)
        throwOpenSslError("X509_check_private_key");

    // The certificate goes in before the key, because OpenSSL checks a new key against the
    // certificate already in place and would refuse it beside an older, different one.
    if (SSL_CTX_use_certificate(context, contents.certificate.get()) != 1)
        throwOpenSslError("SSL_CTX_use_certificate");
    if (addChain)
    {
        // The chain pointer is tested in the loop condition, since a file without further
        // certificates may leave it null.
        for (int i = 0; contents.chain && i < sk_X509_num(contents.chain.get()); ++i)
        {
            X509* further = sk_X509_value(contents.chain.get(), i);
            // Self-issued roots are the peer's business; sending them only costs bytes.
            if (X509_check_issued(further, further) == X509_V_OK)
                continue;
            // SSL_CTX_add_extra_chain_cert takes over the pointer without adding a reference,
            // while the stack still frees its own certificates. Hence a copy, which stays ours to
            // free if adding it fails.
            X509Ptr copy(X509_dup(further));
            if (!copy || SSL_CTX_add_extra_chain_cert(context, copy.get()) != 1)
                throwOpenSslError("SSL_CTX_add_extra_chain_cert");
            copy.release();  // owned by the context now
        }
    }
    if (SSL_CTX_use_PrivateKey(context, contents.key.get()) != 1)
        throwOpenSslError("SSL_CTX_use_PrivateKey");
    // A member of a local object is not moved implicitly on return. The context keeps its own
    // reference to the certificate.
    return std::move(contents.certificate);
}

void exportPkcs12AsPem(utils::ConfiguredFile& file, const std::string& password, std::string& keyPem,
                       std::string& certificatePem, std::string* chainPem)
{
    const std::string content = file.content();
    Pkcs12Contents contents = parsePkcs12(content, password);

    BioPtr keyBio(BIO_new(BIO_s_mem()));
    if (!keyBio ||
        PEM_write_bio_PrivateKey(keyBio.get(), contents.key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throwOpenSslError("PEM_write_bio_PrivateKey");
    // Both PEM texts are written to memory first, so a failed write throws before an output string
    // is assigned.
    BioPtr certificateBio(BIO_new(BIO_s_mem()));
    if (!certificateBio || PEM_write_bio_X509(certificateBio.get(), contents.certificate.get()) != 1)
        throwOpenSslError("PEM_write_bio_X509");

    keyPem = memoryBioText(keyBio.get());
    certificatePem = memoryBioText(certificateBio.get());
    // Without further certificates the caller's string keeps its former value.
    if (chainPem != nullptr && contents.chain && sk_X509_num(contents.chain.get()) > 0)
        *chainPem = chainToPem(contents.chain.get());
}

bool pkcs12FileHasWildcardName(const std::string& path, const char* password)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
    {
        // A failed open is not an OpenSSL error, so stale queue entries are dropped before
        // throwing with the path.
        ERR_clear_error();
        throwOpenSslError(path);
    }
    const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // A std::string cannot be built from null, so a null password is passed as an empty one.
    const Pkcs12Contents contents = parsePkcs12(bytes, password != nullptr ? password : "");
    return hasWildcardName(contents.certificate.get());
}

std::optional<std::string> agentCertificateSubject(const utils::ConfigurationManager* configuration, SSL_CTX* context)
{
    std::string user;
    std::string password;
    const auto role = configuration != nullptr ? configuration->role() : utils::ConfigurationManager::Role::Server;
    const auto store = utils::getCredentialsStore();
    // The configuration is asked only when there is no store or its read fails. If that fails too,
    // loading goes ahead with an empty password.
    if (!store || !store->read(utils::CredentialKind::AgentCertificate, user, password, role))
    {
        password.clear();
        if (!utils::readCredentialsFromConfiguration(configuration, utils::CredentialKind::AgentCertificate, user,
                                                     password))
            password.clear();
    }
    return agentCertificateSubject(configuration, context, password);
}

std::optional<std::string> agentCertificateSubject(const utils::ConfigurationManager* configuration, SSL_CTX* context,
                                                   const std::string& password)
{
    const std::optional<std::string> setting =
        configuration != nullptr ? configuration->findValue("Agent.AgentCertificateForServerConnection") : std::nullopt;
    // Without a configuration the setting is empty as well, so the null pointer is not
    // dereferenced here.
    utils::ConfiguredFile file = setting ? configuration->resolveConfiguredFile(*setting) : utils::ConfiguredFile();
    const std::string content = file.content();
    // Returns before the context is touched.
    if (content.empty())
        return std::nullopt;
    // Kept until the end because the subject below points into it. The file's further certificates
    // are not added to the context.
    const X509Ptr certificate = useCertificateFromPkcs12(context, content, password, false);
    const X509_NAME* subject = X509_get_subject_name(certificate.get());
    if (subject == nullptr)
        return std::nullopt;
    return oneLineName(subject);
}

}  // namespace cert
