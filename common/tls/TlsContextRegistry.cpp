#include "common/tls/TlsContextRegistry.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "common/reporting/IReporting.h"
#include "common/tls/SecurityNotificationHandler.h"

namespace cert
{

namespace
{

// Node-based, so entry addresses handed to OpenSSL stay valid while others are added.
std::mutex registryMutex;
std::unordered_map<const SSL_CTX*, TlsContextRegistration>& registry()
{
    static auto* map = new std::unordered_map<const SSL_CTX*, TlsContextRegistration>();
    return *map;
}

bool isSha1Signature(int nid)
{
    switch (nid)
    {
    case NID_sha1:
    case NID_sha1WithRSAEncryption:
    case NID_dsaWithSHA1_2:
    case NID_dsaWithSHA1:
    case NID_sha1WithRSA:
        return true;
    default:
        return false;
    }
}

std::string certificateName(X509* certificate)
{
    char buffer[256] = {};
    X509_NAME* subject = X509_get_subject_name(certificate);
    if (subject == nullptr || X509_NAME_get_text_by_NID(subject, NID_commonName, buffer, sizeof buffer) < 0)
        return "<failed fetch>";
    return buffer;
}

std::string thumbprint(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha1(), digest, &length) != 1)
        return "<failed fetch>";
    std::string text;
    for (unsigned int i = 0; i < length; ++i)
    {
        if (i != 0)
            text += ':';
        text += fmt::format("{:02x}", digest[i]);
    }
    return text;
}

// OpenSSL's chain verification applies the security level to certificate signatures itself (as its
// authentication level) and refuses a SHA-1 signature with X509_V_ERR_CA_MD_TOO_WEAK before any security
// callback is asked. The warning's contexts therefore verify chains through verifyChainForWarning, which
// puts verifyCertificateForWarning in front of the context's own verify callback: that error, for a
// SHA-1 signature, goes to the security callback; everything else (key sizes included) is decided as
// before.
struct ChainVerification
{
    int (*previous)(int, X509_STORE_CTX*);
    const SSL* ssl;
    void* entry;
};
thread_local ChainVerification* currentVerification = nullptr;

int verifyCertificateForWarning(int ok, X509_STORE_CTX* store)
{
    ChainVerification* verification = currentVerification;
    if (verification == nullptr)
        return ok;
    if (!ok && X509_STORE_CTX_get_error(store) == X509_V_ERR_CA_MD_TOO_WEAK)
    {
        X509* certificate = X509_STORE_CTX_get_current_cert(store);
        if (certificate != nullptr &&
            weakSignatureSecurityCallback(verification->ssl, nullptr, SSL_SECOP_PEER_CA_MD, 0,
                                          X509_get_signature_nid(certificate), certificate, verification->entry) != 0)
        {
            X509_STORE_CTX_set_error(store, X509_V_OK);
            return 1;
        }
    }
    return verification->previous != nullptr ? verification->previous(ok, store) : ok;
}

int verifyChainForWarning(X509_STORE_CTX* store, void*)
{
    const auto* ssl = static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (ssl == nullptr || SSL_get_security_callback(ssl) != &weakSignatureSecurityCallback)
        return X509_verify_cert(store);

    ChainVerification verification{X509_STORE_CTX_get_verify_cb(store), ssl, SSL_get0_security_ex_data(ssl)};
    X509_STORE_CTX_set_verify_cb(store, &verifyCertificateForWarning);
    ChainVerification* outer = currentVerification;
    currentVerification = &verification;
    const int result = X509_verify_cert(store);
    currentVerification = outer;
    return result;
}

}  // namespace

void registerWeakSignatureWarning(SSL_CTX* context, IReporting& reporting)
{
    const auto currentCallback = SSL_CTX_get_security_callback(context);
    void* currentData = SSL_CTX_get0_security_ex_data(context);

    TlsContextRegistration* entry = nullptr;
    {
        std::lock_guard lock(registryMutex);
        auto& map = registry();
        const auto found = map.find(context);
        if (found != map.end() && currentCallback == &weakSignatureSecurityCallback && currentData == &found->second)
        {
            // Already ours: saving our own callback as the previous one would make it call itself.
            found->second.reporting = &reporting;
            return;
        }
        // A new context, or a context at the address of a freed one: start afresh.
        entry = &map[context];
        *entry = TlsContextRegistration{currentCallback, &reporting, currentData};
    }
    SSL_CTX_set0_security_ex_data(context, entry);
    SSL_CTX_set_security_callback(context, &weakSignatureSecurityCallback);
    SSL_CTX_set_cert_verify_callback(context, &verifyChainForWarning, nullptr);
}

int weakSignatureSecurityCallback(const SSL* ssl, const SSL_CTX* context, int operation, int bits, int nid, void* other,
                                  void* data)
{
    const auto* entry = static_cast<const TlsContextRegistration*>(data);
    if (entry == nullptr || entry->previousCallback == nullptr)
        return 0;
    if (const int allowed = entry->previousCallback(ssl, context, operation, bits, nid, other, entry->previousData))
        return allowed;

    if (operation != SSL_SECOP_CA_MD && operation != SSL_SECOP_PEER_CA_MD)
        return 0;
    auto* certificate = static_cast<X509*>(other);
    if (certificate == nullptr || !isSha1Signature(X509_get_signature_nid(certificate)))
        return 0;

    try
    {
        const std::string name = certificateName(certificate);
        entry->reporting->info("Warning use of of weak Signature Algorithm in Certificate: '{}' with thumbprint {}",
                               name, thumbprint(certificate));
        getSecurityNotificationHandler()->onSha1SignatureAlgorithmUsed(name);
    }
    catch (...)
    {
        // The warning is best effort; the certificate is let through all the same.
    }
    return 1;
}

std::size_t tlsContextRegistrySize()
{
    std::lock_guard lock(registryMutex);
    return registry().size();
}

}  // namespace cert
