#include "common/http/TrustedCertificates.h"

#include <cstdio>
#include <filesystem>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "common/reporting/IReporting.h"
#include "common/tls/CertificateStore.h"
#include "common/tls/OpenSslError.h"
#include "common/tls/OpenSslPointers.h"

namespace http
{

namespace
{

// Every PEM certificate of the file, or else the file as one DER certificate; the count added.
int addCertificateFile(X509_STORE* store, const std::string& path)
{
    int added = 0;
    {
        cert::BioPtr bio(BIO_new_file(path.c_str(), "rb"));
        if (!bio)
            return 0;
        while (cert::X509Ptr certificate{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)})
            if (X509_STORE_add_cert(store, certificate.get()) == 1)
                ++added;
    }
    if (added > 0)
        return added;
    ERR_clear_error();
    cert::BioPtr bio(BIO_new_file(path.c_str(), "rb"));
    if (!bio)
        return 0;
    if (cert::X509Ptr certificate{d2i_X509_bio(bio.get(), nullptr)})
        if (X509_STORE_add_cert(store, certificate.get()) == 1)
            ++added;
    return added;
}

}  // namespace

void installTrustedCertificates(ssl_ctx_st* context, const std::string& extraTrust, IReporting& reporting)
{
    std::error_code fsError;
    const bool isFile = !extraTrust.empty() && std::filesystem::is_regular_file(extraTrust, fsError);
    cert::CertificateStore store = cert::buildTrustStoreProviders(isFile ? std::string() : extraTrust, reporting);
    if (isFile && store.store() && addCertificateFile(store.store(), extraTrust) == 0)
        reporting.error("Failed read or convert data from cert file: {}. {}", extraTrust, cert::takeOpenSslErrorText());
    // Duplicates and the failed PEM attempt leave errors that would confuse the next reader of the queue.
    ERR_clear_error();
    if (X509_STORE* trusted = store.release())
        SSL_CTX_set_cert_store(context, trusted);
}

}  // namespace http
