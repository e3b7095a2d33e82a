/*
 * Sets up the certificate sets a verification trusts and answers lookups in them. The mode decides
 * which built-in certificates fill the pinned and anchor sets when the context is created; the
 * store's roots are read on first use and cached with its revocation records. A change callback
 * from the store drops the cached roots, so the next getSet reads them again. m_lock guards that
 * cache and the records.
 */
#include "corelib/pki/chain/FileTrustVerifier.h"

#include <new>

namespace corelib
{

FileTrustVerifier* FileTrustVerifier::create(CertStoreInterface* trustStore, CatalogStoreInterface* catalogStore,
                                             std::uint32_t mode, CertificateFetcher* fetcher) noexcept
{
    // Exactly one of the low three bits may be set: 1, 2 and 4 pass, while 3 or 0 is refused.
    // Higher bits are ignored here.
    const std::uint32_t low = mode & 7;
    if (low != 1 && low != 2 && low != 4)
        return nullptr;
    if (trustStore == nullptr && catalogStore != nullptr)
        return nullptr;
    auto* context = new (std::nothrow) FileTrustVerifier();
    if (context == nullptr)
        return nullptr;
    context->m_trustStore = trustStore;
    bool ok = true;
    // Modes 2 and 4 both pin set 'A'. Mode 4 also uses it as the anchors, mode 2 takes set 'B' for
    // them, and mode 1 starts with no anchors, leaving roots to the trust store.
    if (low == 2 || low == 4)
    {
        std::uint64_t pinnedCount = 0;
        const CertificateBlob* pinned = builtInCertificates('A', &pinnedCount);
        std::uint64_t anchorCount = 0;
        const CertificateBlob* anchors = low == 4 ? pinned : builtInCertificates('B', &anchorCount);
        if (low == 4)
            anchorCount = pinnedCount;
        ok = context->setCertificates(pinned, pinnedCount, true) &&
             context->setCertificates(anchors, anchorCount, false);
    }
    else
    {
        ok = context->useEmptyAnchors();
    }
    if (!ok)
    {
        // The trust store is already attached at this point, so destroy also clears its change
        // callback and closes it. The early returns above leave the store untouched.
        destroy(context);
        return nullptr;
    }
    context->m_catalogStore = catalogStore;
    context->m_fetcher = fetcher;
    return context;
}

void FileTrustVerifier::destroy(FileTrustVerifier* context) noexcept
{
    if (context == nullptr)
        return;
    if (context->m_trustStore != nullptr)
    {
        // The registered callback may hold this context as its argument, so it is cleared before
        // the context is deleted.
        context->m_trustStore->SetCallback(CertStoreInterface::kStoreChanged, nullptr, nullptr);
        context->m_trustStore->Close();
    }
    delete context;
}

FileTrustVerifier::~FileTrustVerifier()
{
    CRLInfo::Clear(m_revocations);
}

bool FileTrustVerifier::canVerify(std::uint32_t flags) const noexcept
{
    return (flags & 0x4) != 0 || m_trustStore != nullptr;
}

bool FileTrustVerifier::setCertificates(const CertificateBlob* blobs, std::uint64_t count, bool pinned) noexcept
{
    if (blobs == nullptr && count != 0)
        return false;
    // The new set is filled aside and assigned once every blob has parsed, so a failure leaves the
    // previous set in place.
    CountedPtr<X509CertificateCollection> set = MakeCounted<X509CertificateCollection>();
    if (!set)
        return false;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        ByteArray bytes;
        if (!bytes.Assign(static_cast<std::int64_t>(blobs[i].length), blobs[i].data))
            return false;
        CountedPtr<X509Certificate> certificate = CreateX509Certificate(bytes);
        if (!certificate || !set->Add(certificate))
            return false;
    }
    (pinned ? m_pinned : m_anchors) = set;
    return true;
}

bool FileTrustVerifier::useEmptyAnchors() noexcept
{
    m_anchors = MakeCounted<X509CertificateCollection>();
    return static_cast<bool>(m_anchors);
}

CountedPtr<X509CertificateCollection> FileTrustVerifier::getSet(std::int32_t kind) noexcept
{
    if (kind == kAnchorSet)
        return m_anchors;
    if (kind == kPinnedSet)
        return m_pinned;
    // The roots are loaded under the lock, so two threads do not both read the store. A failed
    // load leaves the cache null and the next call tries again. The mutex is recursive, so a
    // change callback on this same thread can enter dropStoreRoots without deadlock.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_storeRoots)
        m_storeRoots = loadStoreRoots();
    return m_storeRoots;
}

bool FileTrustVerifier::isInSet(const CountedPtr<X509Certificate>& certificate, std::int32_t kind) noexcept
{
    return static_cast<bool>(findInSet(certificate, kind));
}

CountedPtr<X509Certificate> FileTrustVerifier::findInSet(const CountedPtr<X509Certificate>& certificate,
                                                         std::int32_t kind) noexcept
{
    CountedPtr<X509CertificateCollection> set = getSet(kind);
    if (!set)
        return {};
    return set->Find(certificate);
}

std::int32_t FileTrustVerifier::checkRoot(const CountedPtr<X509Certificate>& certificate, std::int64_t* revocationTime,
                                          bool checkDisallowed) noexcept
{
    if (!certificate)
        return 0;
    {
        // loadStoreRoots clears and refills these records, hence the lock. This test precedes the
        // exemption for the context's own sets, so a revocation record counts against a built-in
        // certificate too.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (CRLInfo::FindRevocation(m_revocations, certificate->GetIssuerEncoding(), certificate->GetSerialNumber(),
                                    revocationTime))
            return 4;
    }
    if (!checkDisallowed || m_trustStore == nullptr)
        return 0;
    const std::int32_t listing = m_trustStore->CheckDisallowed(certificate.get());
    if (listing == CertStoreInterface::kNotListed)
        return 0;
    // The context's own sets are trusted whatever the store says of them.
    if (isInSet(certificate, kAnchorSet) || isInSet(certificate, kPinnedSet))
        return 0;
    return listing == CertStoreInterface::kIdentifiersFailed ? 64 : 4;
}

std::int32_t FileTrustVerifier::onStoreChanged(void* context, void*) noexcept
{
    static_cast<FileTrustVerifier*>(context)->dropStoreRoots();
    return 0;
}

void FileTrustVerifier::dropStoreRoots() noexcept
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // This releases the cache's reference alone; a caller still holding the counted set keeps
    // using the old one.
    m_storeRoots.reset();
}

CountedPtr<X509CertificateCollection> FileTrustVerifier::loadStoreRoots() noexcept
{
    CountedPtr<X509CertificateCollection> roots = MakeCounted<X509CertificateCollection>();
    // The anchors go in first, so a search of the store roots also finds the built-in ones, even
    // without a trust store.
    if (!roots || !roots->SetSize(0, 200) || (m_anchors && !roots->AddAll(m_anchors.get(), false)))
        return {};
    if (m_trustStore == nullptr)
        return roots;
    if (!m_trustStore->IsOpen() && !m_trustStore->Open())
        return {};
    StoreCallback existing = nullptr;
    void* existingContext = nullptr;
    bool registered = false;
    std::int32_t registration = 0;
    // A callback that is already registered is left in place. Registering before the enumeration
    // matters: a change signalled on another thread meanwhile waits for the lock getSet holds,
    // then drops the result of this load.
    if (!m_trustStore->GetCallback(CertStoreInterface::kStoreChanged, &existing, &existingContext) ||
        existing == nullptr)
    {
        registered = true;
        registration = m_trustStore->SetCallback(CertStoreInterface::kStoreChanged, &onStoreChanged, this);
    }
    for (const StoreCertificate* entry = m_trustStore->EnumCertificates(nullptr); entry != nullptr;
         entry = m_trustStore->EnumCertificates(entry))
    {
        ByteArray bytes;
        // An entry that cannot be copied or parsed is skipped, so one bad certificate does not
        // cost the whole store.
        if (!bytes.Assign(static_cast<std::int64_t>(entry->length), entry->encoded))
            continue;
        CountedPtr<X509Certificate> certificate = CreateX509Certificate(bytes);
        if (!certificate)
            continue;
        // A usage list the store returns for an entry is set on the certificate object before it
        // joins the roots.
        CountedPtr<ExtendedKeyUsageExtension> usage = m_trustStore->GetExtendedKeyUsage(entry);
        if (usage)
            certificate->SetExtendedKeyUsage(usage);
        roots->Add(certificate);
    }
    roots->Sort();
    // Clearing first keeps a reload from piling new records on top of the old ones.
    CRLInfo::Clear(m_revocations);
    for (const StoreCrl* crl = m_trustStore->EnumCRLs(nullptr); crl != nullptr; crl = m_trustStore->EnumCRLs(crl))
        CRLInfo::AddFromCrlInfo(m_revocations, crl);
    if (registered && registration != 0)
    {
        m_trustStore->SetCallback(CertStoreInterface::kStoreChanged, nullptr, nullptr);
        m_trustStore->Close();
    }
    return roots;
}

}  // namespace corelib
