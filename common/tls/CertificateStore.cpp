#include "common/tls/CertificateStore.h"

#include <openssl/err.h>

#include "common/tls/DirectoryStoreProvider.h"
#include "common/tls/SystemStoreProvider.h"

namespace cert
{

CertificateStore::~CertificateStore()
{
    // The store goes first: it may still refer to nothing of the providers, but keep the documented order.
    m_store.reset();
    m_providers.clear();
}

void CertificateStore::addProvider(std::unique_ptr<cert::ICertsProvider> provider)
{
    m_providers.push_back(std::move(provider));
}

void CertificateStore::build(IReporting& reporting)
{
    m_store.reset(X509_STORE_new());
    if (!m_store)
        return;
    for (const auto& provider : m_providers)
    {
        provider->open(reporting);
        while (cert::X509Ptr certificate = provider->next(reporting))
            X509_STORE_add_cert(m_store.get(), certificate.get());
    }
    // Duplicates leave an error in the queue that would confuse the next caller who reads it.
    ERR_clear_error();
}

CertificateStore buildTrustStoreProviders(const std::string& directory, IReporting& reporting,
                                          const std::string& systemDirectory)
{
    CertificateStore store;
    store.addProvider(std::make_unique<SystemStoreProvider>(systemDirectory));
    if (!directory.empty())
        store.addProvider(std::make_unique<DirectoryStoreProvider>(directory));
    store.build(reporting);
    return store;
}

}  // namespace cert
