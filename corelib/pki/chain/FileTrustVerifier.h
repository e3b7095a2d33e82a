#pragma once

#include <cstdint>
#include <mutex>

#include "corelib/pki/chain/CRLInfo.h"
#include "corelib/pki/chain/CertStoreInterface.h"
#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/verify/CatalogResultCache.h"
#include "corelib/pki/verify/CatalogStoreInterface.h"
#include "corelib/pki/x509/X509Certificate.h"
#include "corelib/pki/x509/X509CertificateCollection.h"

namespace corelib
{

class CertificateFetcher;

// A DER certificate in the program's constant data.
struct CertificateBlob
{
    const std::uint8_t* data = nullptr;
    std::uint64_t length = 0;
};

// The context every verification runs in: the trusted certificate sets chosen by the mode, the trust store
// with its cached roots and revocation records, and the catalog store. The caller owns the stores and
// destroys them after the context.
class FileTrustVerifier
{
public:
    // Sets of getSet, isInSet and findInSet.
    static constexpr std::int32_t kStoreRoots = 0;
    static constexpr std::int32_t kAnchorSet = 1;
    static constexpr std::int32_t kPinnedSet = 2;

    // Null for a mode whose low three bits are not exactly one of 1, 2, 4, and for a catalog store without
    // a trust store.
    static FileTrustVerifier* create(CertStoreInterface* trustStore, CatalogStoreInterface* catalogStore,
                                     std::uint32_t mode, CertificateFetcher* fetcher) noexcept;
    static void destroy(FileTrustVerifier* context) noexcept;

    bool canVerify(std::uint32_t flags) const noexcept;
    CountedPtr<X509CertificateCollection> getSet(std::int32_t kind) noexcept;
    bool isInSet(const CountedPtr<X509Certificate>& certificate, std::int32_t kind) noexcept;
    CountedPtr<X509Certificate> findInSet(const CountedPtr<X509Certificate>& certificate, std::int32_t kind) noexcept;
    // 0, 4 (revoked or disallowed) or 64 (the store could not tell).
    std::int32_t checkRoot(const CountedPtr<X509Certificate>& certificate, std::int64_t* revocationTime,
                           bool checkDisallowed) noexcept;
    bool setCertificates(const CertificateBlob* blobs, std::uint64_t count, bool pinned) noexcept;
    bool useEmptyAnchors() noexcept;
    void dropStoreRoots() noexcept;

    CertStoreInterface* getTrustStore() const noexcept { return m_trustStore; }
    CatalogStoreInterface* getCatalogStore() const noexcept { return m_catalogStore; }
    CertificateFetcher* getFetcher() const noexcept { return m_fetcher; }
    CatalogResultCache& getCatalogResults() noexcept { return m_catalogResults; }

private:
    FileTrustVerifier() noexcept = default;
    ~FileTrustVerifier();
    CountedPtr<X509CertificateCollection> loadStoreRoots() noexcept;
    static std::int32_t onStoreChanged(void* context, void* request) noexcept;

    CountedPtr<X509CertificateCollection> m_anchors;
    CountedPtr<X509CertificateCollection> m_pinned;
    CArrayNoThrow<CRLInfo*> m_revocations;
    CountedPtr<X509CertificateCollection> m_storeRoots;
    CertStoreInterface* m_trustStore = nullptr;
    std::recursive_mutex m_lock;
    CatalogStoreInterface* m_catalogStore = nullptr;
    CatalogResultCache m_catalogResults;
    CertificateFetcher* m_fetcher = nullptr;
};

// The built-in certificates of a set: 'A' the maker's own roots, 'B' the public roots of mode 2.
const CertificateBlob* builtInCertificates(char set, std::uint64_t* count) noexcept;

}  // namespace corelib
