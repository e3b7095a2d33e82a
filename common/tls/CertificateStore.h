#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/tls/ICertsProvider.h"
#include "common/tls/OpenSslPointers.h"

class IReporting;

namespace cert
{

// The trusted CA certificates of all providers in one OpenSSL store. Built by one thread; an SSL context
// that is given the store (release) owns it from then on.
class CertificateStore
{
public:
    CertificateStore() = default;
    CertificateStore(CertificateStore&&) = default;
    CertificateStore& operator=(CertificateStore&&) = default;
    ~CertificateStore();

    void addProvider(std::unique_ptr<cert::ICertsProvider> provider);
    // A new store filled from every provider in the order they were added.
    void build(IReporting& reporting);

    X509_STORE* store() const { return m_store.get(); }
    // Hands the store over, e.g. to SSL_CTX_set_cert_store; null when already taken.
    X509_STORE* release() { return m_store.release(); }
    const std::vector<std::unique_ptr<cert::ICertsProvider>>& providers() const { return m_providers; }

private:
    std::vector<std::unique_ptr<cert::ICertsProvider>> m_providers;
    cert::X509StorePtr m_store;
};

// The machine's trusted roots plus, when `directory` is not empty, the certificates of that directory.
CertificateStore buildTrustStoreProviders(const std::string& directory, IReporting& reporting,
                                          const std::string& systemDirectory = "/etc/ssl/certs");

}  // namespace cert
