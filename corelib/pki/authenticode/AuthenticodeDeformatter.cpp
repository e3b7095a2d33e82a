#include "corelib/pki/authenticode/AuthenticodeDeformatter.h"

#include <new>
#include <string>

#include "corelib/pki/authenticode/IndirectDataContent.h"
#include "corelib/pki/hash/HashOids.h"
#include "corelib/pki/signedobj/SignedFileCheck.h"
#include "corelib/pki/verify/ZelkOsApiAuthStream.h"

namespace corelib
{

namespace
{

constexpr const char* kNestedSignatureOid = "1.3.6.1.4.1.311.2.4.1";
constexpr const char* kCountersignatureOid = "1.2.840.113549.1.9.6";
constexpr const char* kTimeStampTokenOid = "1.3.6.1.4.1.311.3.3.1";
constexpr const char* kSigningTimeOid = "1.2.840.113549.1.9.5";
constexpr const char* kDataOid = "1.2.840.113549.1.7.1";

bool attributeTypeIs(ASN1* element, const char* oid) noexcept
{
    std::string text;
    return element != nullptr && element->GetTag() == 0x06 && element->GetOidText(text) && text == oid;
}

// The hash type an AlgorithmIdentifier element names.
bool algorithmHashType(ASN1* algorithm, HashAlgorithm::HashAlgorithmType* type) noexcept
{
    std::string text;
    return algorithm != nullptr && algorithm->GetChildCount() >= 1 && algorithm->GetChild(0)->GetOidText(text) &&
           hashTypeFromOid(text.c_str(), type);
}

bool isFinalStatus(std::int32_t status) noexcept
{
    switch (status)
    {
    case 2:
    case 8:
    case 9:
    case 10:
    case 17:
    case 25:
    case 26:
    case 30:
    case 44:
    case 55:
    case 56:
    case 58:
    case 59:
    case 60:
    case 61:
    case 63:
        return true;
    default:
        return false;
    }
}

// A certificate's name into a text of the record: 0 once copied, missing when the certificate has no such
// name, -1 for an empty one and 1 when the copy cannot be made.
int copyNameText(const wchar_t* name, int missing, wchar_t*& buffer, std::uint64_t& capacity) noexcept
{
    if (name == nullptr)
        return missing;
    if (*name == L'\0')
        return -1;
    return FileTrustInfo::setText(buffer, capacity, name) ? 0 : 1;
}

}  // namespace

AuthenticodeDeformatter::AuthenticodeDeformatter(FileTrustVerifier* context, std::int64_t now) noexcept
    : m_context(context), m_now(now)
{
}

AuthenticodeDeformatter::~AuthenticodeDeformatter()
{
    Clear();
    delete m_provider;
}

void AuthenticodeDeformatter::Clear() noexcept
{
    m_result = SignedDataTrustInfo();
    m_signatureBytes.Clear();
    m_signatures.SetSize(0);
    m_pool.reset();
    m_signerCertificate.reset();
    m_trailingBytes = false;
    m_route = 0;
    m_current.reset();
    m_catalogVerifier.reset();
    m_cachedRecord = nullptr;
}

std::int32_t AuthenticodeDeformatter::getProvider() noexcept
{
    if (m_provider == nullptr)
        m_provider = createSignedObjectProvider(m_stream, &m_catalogReader);
    return m_provider != nullptr ? 0 : 47;
}

bool AuthenticodeDeformatter::GetFileDigest(HashAlgorithm::HashAlgorithmType type, ByteArray& digest) noexcept
{
    return m_fileDigest && m_fileDigest->getHash(type, digest);
}

std::int32_t
AuthenticodeDeformatter::computeFileDigest(const CArrayNoThrow<HashAlgorithm::HashAlgorithmType>& types) noexcept
{
    if (m_fileDigest)
        return 0;
    const std::int32_t status = getProvider();
    if (status != 0)
        return status;
    m_fileDigest = createParallelHashAlgorithm(types);
    if (!m_fileDigest)
        return 12;
    const std::int32_t computed = m_provider->ComputeDigest(m_stream, m_fileDigest.get());
    if (computed != 0)
        m_fileDigest.reset();
    return computed;
}

bool AuthenticodeDeformatter::Open(IAuthStream* stream, std::int64_t nestingLimit) noexcept
{
    Clear();
    if (stream == nullptr)
        return fail(21);
    if (stream->Seek(0, 0) != 0)
        return fail(10);
    m_stream = stream;
    std::int32_t status = getProvider();
    if (status == 0)
        status = m_provider->GetSignature(stream, m_signatureBytes);
    if (status != 0)
    {
        m_result.status = status;
        if ((m_flags & kUseCatalogs) == 0 ||
            (m_provider != nullptr && m_provider->GetKind() == SignedObjectProvider::catalog))
            return false;
        return catalogRoute(status);
    }
    if (m_provider->GetKind() == SignedObjectProvider::catalog)
    {
        m_result.status = checkCatalogSignature();
        return m_result.status == 0;
    }
    CountedPtr<CPKCS7::ContentInfo> outer = CPKCS7::ContentInfo::FromBytes(m_signatureBytes, false);
    if (!outer || outer->GetContentType() != CPKCS7::kSignedDataOid)
        return fail(9);
    if ((m_flags & kSkipExtraData) == 0 && outer->GetEndPosition() != m_signatureBytes.GetLength())
    {
        // The certificate entry pads its PKCS #7 bytes to eight; padding is zeros, anything else is data the
        // signature does not cover.
        const std::int64_t padded = (outer->GetEndPosition() + 7) & ~static_cast<std::int64_t>(7);
        for (std::int64_t i = padded; i < m_signatureBytes.GetLength(); ++i)
            m_trailingBytes = m_trailingBytes || m_signatureBytes.GetData()[i] != 0;
    }
    status = collectSignatures(outer.get(), nestingLimit < 0 ? -1 : nestingLimit - 1);
    if (status != 0)
        return fail(status);
    CArrayNoThrow<HashAlgorithm::HashAlgorithmType> types;
    status = collectDigestTypes(types);
    if (status != 0)
        return fail(status);
    if (computeFileDigest(types) != 0)
        return fail(15);

    for (std::int64_t j = 0; j < m_signatures.GetSize(); ++j)
    {
        m_result = SignedDataTrustInfo();
        m_route = 1;
        m_current = m_signatures[j];
        status = judgeSignature(m_signatures[j].get());
        if (status < 0)
            return false;
        if (status == 0)
        {
            if (m_strict)
                return true;
            continue;
        }
        if (!m_strict)
        {
            // One failed signature ends relaxed selection for good: the file is judged again signature by
            // signature, and the first trusted one wins.
            m_strict = true;
            if (j >= 1)
                j = -1;
        }
    }
    return m_result.status == 0;
}

// The status of one signature, or -1 when the file is refused outright (its status already set).
std::int32_t AuthenticodeDeformatter::judgeSignature(CPKCS7::SignedData* signature) noexcept
{
    const auto refuse = [this](std::int32_t status) noexcept {
        m_result.status = status;
        return -1;
    };
    CountedPtr<CPKCS7::ContentInfo> info = signature->GetContentInfo();
    if (!info || info->GetContentType() != kIndirectDataOid)
        return refuse(16);
    m_pool = MakeCounted<X509CertificateCollection>();
    if (!m_pool || !addToPool(signature->GetCertificates().get()))
        return refuse(12);
    IndirectDataContent data;
    if (!data.read(signature))
        return refuse(16);
    HashAlgorithm::HashAlgorithmType type = HashAlgorithm::none;
    std::int32_t status = data.digestType(&type);
    if (status != 0)
        return refuse(status);
    ByteArray fileDigest;
    if (!GetFileDigest(type, fileDigest))
        return refuse(24);
    if (!fileDigest.Equals(data.digest()))
    {
        m_result.stage = 1;
        return refuse(2);
    }
    if (signature->GetDigestAlgorithms().GetSize() == 0)
        return refuse(16);
    m_result = verifySigner(signature, kIndirectDataOid);
    Verify();
    return m_result.status;
}

// A file without a readable embedded signature may be listed in a catalog of the context's store; the first
// catalog that lists it and verifies decides.
bool AuthenticodeDeformatter::catalogRoute(std::int32_t readStatus) noexcept
{
    CatalogStoreInterface* store = m_context != nullptr ? m_context->getCatalogStore() : nullptr;
    if (store == nullptr)
        return fail(1);
    void* lookup = nullptr;
    std::int32_t status = store->prepareLookup(m_stream, &lookup);
    if (status != 0)
        return fail(status);
    status = readStatus;
    wchar_t path[1024];
    bool found = false;
    bool appContainer = m_provider != nullptr && m_provider->IsAppContainer();
    if (((m_flags & kPackageCatalogFirst) != 0 || appContainer) &&
        store->findPackageCatalog(m_stream, &found, path, sizeof path / sizeof path[0], lookup) == 0 && found)
    {
        m_route = 2;
        status = verifyCatalog(path);
    }
    while (status != 0 || m_route < 2)
    {
        found = false;
        if (store->findNextCatalog(m_stream, &found, path, sizeof path / sizeof path[0], lookup) != 0 || !found)
            break;
        status = judgeCatalog(path);
        if (status == 0)
            break;
    }
    store->releaseLookup(lookup);
    m_result.status = status;
    return status == 0;
}

std::int32_t AuthenticodeDeformatter::judgeCatalog(const wchar_t* path) noexcept
{
    if ((m_flags & kCacheCatalogs) == 0)
    {
        m_route = 2;
        return verifyCatalog(path);
    }
    CatalogResultCache& cache = m_context->getCatalogResults();
    FileTrustInfo* cached = nullptr;
    if (cache.lookupOrLock(path, &cached))
    {
        m_cachedRecord = cached;
        m_route = 3;
        return 0;
    }
    // The miss holds the cache until this catalog's record is in or the catalog is given up, so another
    // verification of a file in the same catalog waits and then finds the record.
    m_route = 2;
    const std::int32_t status = verifyCatalog(path);
    if (status == 0)
    {
        const std::uint32_t wanted = (m_flags & kCachePath) != 0 ? 0x7E : 0x7B;
        FileTrustInfo* record = FileTrustInfo::create(wanted);
        if (record != nullptr)
        {
            record->status = 0;
            record->resultFlags |= FileTrustInfo::kThroughCatalog;
            record->infoResult = m_catalogVerifier->FillInfo(record);
            cache.insert(path, record);
        }
    }
    cache.unlock();
    return status;
}

std::int32_t AuthenticodeDeformatter::copyCachedRecord(const FileTrustInfo& cached, FileTrustInfo* record) noexcept
{
    const std::uint32_t wanted = record->wanted;
    if ((wanted & FileTrustInfo::kWantSerial) != 0)
    {
        if (cached.serial == nullptr)
            return 4;
        if (!FileTrustInfo::setBytes(record->serial, record->serialLength, cached.serial, cached.serialLength))
            return 1;
    }
    if ((wanted & (FileTrustInfo::kWantSignerName | FileTrustInfo::kWantCertificatePath)) != 0)
    {
        if (cached.text == nullptr)
            return 5;
        // A cached path ends with the signer's name.
        const wchar_t* text = cached.text;
        if ((wanted & FileTrustInfo::kWantCertificatePath) == 0)
        {
            for (const wchar_t* at = cached.text; *at != L'\0'; ++at)
            {
                if (*at == L'\\')
                    text = at + 1;
            }
        }
        if (!FileTrustInfo::setText(record->text, record->textCapacity, text))
            return 1;
    }
    if ((wanted & FileTrustInfo::kWantIssuer) != 0)
    {
        if (cached.issuer == nullptr)
            return 7;
        if (!FileTrustInfo::setText(record->issuer, record->issuerCapacity, cached.issuer))
            return 1;
    }
    record->resultFlags |= cached.resultFlags;
    if ((wanted & FileTrustInfo::kWantThumbprint) != 0)
    {
        if (cached.thumbprint == nullptr)
            return 8;
        if (!FileTrustInfo::setBytes(record->thumbprint, record->thumbprintLength, cached.thumbprint,
                                     cached.thumbprintLength))
            return 1;
    }
    return 0;
}

std::int32_t AuthenticodeDeformatter::verifyCatalog(const wchar_t* path) noexcept
{
    ZelkOsApiAuthStream catalog;
    if (!catalog.Open(path))
        return 10;
    m_catalogVerifier.reset(new (std::nothrow) AuthenticodeDeformatter(m_context, m_now));
    if (!m_catalogVerifier)
        return 12;
    m_catalogVerifier->SetFlags(m_flags & ~kUseCatalogs);
    m_catalogVerifier->Open(&catalog, -1);
    const std::int32_t status = m_catalogVerifier->GetStatus();
    // The catalog's stream ends here; what the verifier keeps of it must not be read again.
    m_catalogVerifier->m_stream = nullptr;
    return status;
}

// A catalog file is its own signature: the signer of the trust list it carries.
std::int32_t AuthenticodeDeformatter::checkCatalogSignature() noexcept
{
    CountedPtr<CPKCS7::ContentInfo> info = CPKCS7::ContentInfo::FromBytes(m_signatureBytes, false);
    if (!info || info->GetContentType() != CPKCS7::kSignedDataOid)
        return 9;
    CountedPtr<CPKCS7::SignedData> catalog = CPKCS7::SignedData::FromBytes(info->GetContent(), true);
    if (!catalog || !catalog->GetContentInfo() || catalog->GetContentInfo()->GetContentType() != CPKCS7::kTrustListOid)
        return 16;
    if (!m_signatures.Add(catalog))
        return 12;
    m_current = catalog;
    CountedPtr<CPKCS7::SignerInfo> signer = catalog->GetSignerInfo();
    if (!signer)
        return 17;
    m_route = 1;
    m_pool = MakeCounted<X509CertificateCollection>();
    if (!m_pool || !addToPool(catalog->GetCertificates().get()))
        return 12;
    HashAlgorithm::HashAlgorithmType type = HashAlgorithm::none;
    if (!signer->GetDigestType(&type))
        return 5;
    CountedPtr<HashAlgorithm> hash = createHashAlgorithm(type);
    if (!hash)
        return 12;
    const std::int32_t digestStatus = m_provider->ComputeDigest(m_stream, hash.get());
    if (digestStatus != 0)
        return digestStatus;
    m_result = verifySigner(catalog.get(), CPKCS7::kTrustListOid);
    std::int32_t& status = m_result.status;
    if (status != 0 && status != 55)
    {
        if (!m_result.chainValid)
            status = 6;
        else if (!m_result.timeStampValid)
            status = 11;
    }
    return status;
}

bool AuthenticodeDeformatter::addToPool(const X509CertificateCollection* certificates) noexcept
{
    return certificates == nullptr || m_pool->AddAll(certificates, true);
}

std::int32_t AuthenticodeDeformatter::collectSignatures(CPKCS7::ContentInfo* outer, std::int64_t limit) noexcept
{
    CountedPtr<CPKCS7::SignedData> first = CPKCS7::SignedData::FromBytes(outer->GetContent(), true);
    if (!first || !first->GetContentInfo())
        return 16;
    const std::string& type = first->GetContentInfo()->GetContentType();
    if (type != kIndirectDataOid && type != CPKCS7::kTrustListOid)
        return 16;
    if (!m_signatures.Add(first))
        return 12;
    CountedPtr<CPKCS7::SignerInfo> signer = first->GetSignerInfo();
    if (!signer)
        return 17;
    CArrayNoThrow<ASN1>& attributes = signer->GetUnsignedAttributes();
    for (std::int64_t i = 0; i < attributes.GetSize(); ++i)
    {
        ASN1& attribute = attributes[i];
        if (attribute.GetChildCount() != 2 || !attributeTypeIs(attribute.GetChild(0), kNestedSignatureOid))
            continue;
        ASN1* values = attribute.GetChild(1);
        if (values->GetTag() != 0x31 || values->GetChildCount() < 1)
            return 25;
        const std::int64_t count = values->GetChildCount();
        limit = limit < 0 ? count : (limit < count ? limit : count);
        for (std::int64_t k = 0; k < limit; ++k)
        {
            CountedPtr<CPKCS7::ContentInfo> nested = CPKCS7::ContentInfo::FromNode(values->GetChild(k));
            if (!nested || nested->GetContentType() != CPKCS7::kSignedDataOid)
                continue;
            CountedPtr<CPKCS7::SignedData> data = CPKCS7::SignedData::FromBytes(nested->GetContent(), true);
            if (data && !m_signatures.Add(data))
                return 12;
        }
    }
    return 0;
}

std::int32_t
AuthenticodeDeformatter::collectDigestTypes(CArrayNoThrow<HashAlgorithm::HashAlgorithmType>& types) noexcept
{
    for (std::int64_t i = 0; i < m_signatures.GetSize(); ++i)
    {
        IndirectDataContent data;
        if (!data.read(m_signatures[i].get()))
            return 16;
        HashAlgorithm::HashAlgorithmType type = HashAlgorithm::none;
        const std::int32_t status = data.digestType(&type);
        if (status != 0)
            return status;
        bool known = false;
        for (std::int64_t k = 0; k < types.GetSize(); ++k)
            known = known || types[k] == type;
        if (!known && !types.Add(type))
            return 12;
    }
    return types.GetSize() == 0 ? 5 : 0;
}

AuthenticodeDeformatter::SignedDataTrustInfo AuthenticodeDeformatter::verifySigner(CPKCS7::SignedData* signature,
                                                                                   const char* contentType) noexcept
{
    SignedDataTrustInfo result;
    CountedPtr<CPKCS7::SignerInfo> signer = signature->GetSignerInfo();
    if (!signer)
    {
        result.status = 17;
        return result;
    }
    if (signer->GetEncryptedDigest().IsEmpty())
    {
        result.status = 17;
        return result;
    }
    result.status = 42;
    m_signerCertificate.reset();
    const bool publisherCheck = m_criteria != nullptr || (m_flags & kPublisherCheck) != 0;
    bool matched = false;

    const std::int32_t timeOutcome = checkTimeStamps(signer.get(), result);
    if (timeOutcome == 56 || timeOutcome == 25)
    {
        result.status = timeOutcome;
        return result;
    }
    std::int32_t status = result.status;
    if ((m_flags & kPublisherCheck) != 0)
    {
        if (timeOutcome == 30 || timeOutcome == 55)
            status = 59;
        else if (timeOutcome == 44)
            status = 44;
    }
    else if (timeOutcome == 44)
        status = 44;
    else if (timeOutcome > 0)
        status = 59;
    const std::int64_t validationTime = result.timeStampTime >= 0 ? result.timeStampTime : m_now;

    bool anyMatch = false;
    for (std::int64_t i = 0; m_pool && i < m_pool->GetSize(); ++i)
        anyMatch = anyMatch || signer->MatchesCertificate(m_pool->GetAt(i).get());
    if (!anyMatch)
    {
        result.status = 7;
        return result;
    }
    result.stage = 1;
    // The signed-data check compares the content-type and message-digest attributes with the signed content
    // and tries each certificate that matches the signer.
    const std::int32_t signatureStatus = signature->VerifySignature(contentType);
    if (signatureStatus == 27)
        result.status = 17;
    else if (signatureStatus == 29)
        result.status = 2;
    else if (signatureStatus != 0)
        result.status = signatureStatus;
    if (signatureStatus != 0)
        return result;
    m_signerCertificate = signature->GetSignerCertificate();
    result.stage = 3;
    if (publisherCheck && m_criteria != nullptr && m_signerCertificate->MatchSubject(m_criteria) == 2)
        matched = true;
    result.chain = MakeCounted<X509Chain>();
    if (!result.chain)
    {
        result.status = 12;
        return result;
    }
    result.chain->SetTrustContext(m_context);
    result.chain->SetExtraCertificates(m_pool.get());
    ChainPolicy policy;
    policy.kind = ChainPolicy::kCodeSigning;
    const std::int32_t chainStatus = result.chain->Build(m_signerCertificate, m_flags, validationTime, policy);
    result.chainValid = chainStatus == 0;
    if (!((status == 59 || status == 44) && (chainStatus == 0 || chainStatus == 8)))
        status = chainStatus;
    if (publisherCheck && result.chain->IsAnchorInPinnedSet())
        matched = true;
    if (publisherCheck && !matched && status == 0)
        status = 13;
    result.status = status;
    return result;
}

// The outcome of the signer's time stamps: 0 none needed or one verified, -1 none found, else the code of the
// last one examined. Sets the time-stamp fields of the result.
std::int32_t AuthenticodeDeformatter::checkTimeStamps(CPKCS7::SignerInfo* signer, SignedDataTrustInfo& result) noexcept
{
    CArrayNoThrow<ASN1>& attributes = signer->GetUnsignedAttributes();
    if (attributes.GetSize() == 0 || (m_flags & kCheckTimeStamps) == 0)
    {
        result.timeStampValid = true;
        return 0;
    }
    std::int32_t outcome = -1;
    for (std::int64_t i = 0; i < attributes.GetSize(); ++i)
    {
        ASN1& attribute = attributes[i];
        if (attribute.GetChildCount() < 1)
            continue;
        const bool token = attributeTypeIs(attribute.GetChild(0), kTimeStampTokenOid);
        const bool counter = attributeTypeIs(attribute.GetChild(0), kCountersignatureOid);
        if (!token && !counter)
            continue;
        if (attribute.GetChildCount() != 2)
            return 25;
        std::int64_t time = -1;
        const std::int32_t code =
            token ? checkTimeStampToken(attribute.GetChild(1), signer->GetEncryptedDigest(), &time)
                  : checkCountersignature(attribute.GetChild(1), signer->GetEncryptedDigest(), &time);
        outcome = code;
        result.timeStampValid = code == 0;
        result.timeStampTime = code == 0 ? time : -1;
    }
    return outcome;
}

std::int32_t AuthenticodeDeformatter::checkCountersignature(ASN1* values, const ByteArray& signatureValue,
                                                            std::int64_t* time) noexcept
{
    CountedPtr<CPKCS7::SignerInfo> counter =
        values->GetTag() == 0x31 ? CPKCS7::SignerInfo::FromNode(values) : CountedPtr<CPKCS7::SignerInfo>();
    if (!counter || counter->GetVersion() > 1)
        return 25;
    bool haveDigest = false;
    ByteArray messageDigest;
    std::int64_t signingTime = -1;
    CArrayNoThrow<ASN1>& attributes = counter->GetSignedAttributes();
    for (std::int64_t i = 0; i < attributes.GetSize(); ++i)
    {
        ASN1& attribute = attributes[i];
        if (attribute.GetChildCount() < 1)
            return 25;
        const bool contentType = attributeTypeIs(attribute.GetChild(0), CPKCS7::kContentTypeAttributeOid);
        const bool digest = attributeTypeIs(attribute.GetChild(0), CPKCS7::kMessageDigestAttributeOid);
        const bool signedAt = attributeTypeIs(attribute.GetChild(0), kSigningTimeOid);
        if (!contentType && !digest && !signedAt)
            continue;
        if (attribute.GetChildCount() < 2 || attribute.GetChild(1)->GetChildCount() < 1)
            return 25;
        ASN1* value = attribute.GetChild(1)->GetChild(0);
        if (contentType)
        {
            std::string type;
            if (value->GetTag() != 0x06 || !value->GetOidText(type) ||
                (type != kDataOid && type != CPKCS7::kTimeStampTokenInfoOid))
                return 25;
        }
        else if (digest)
        {
            if (value->GetTag() != 0x04)
                return 25;
            messageDigest = value->GetValue();
            haveDigest = true;
        }
        else if ((value->GetTag() != 0x17 && value->GetTag() != 0x18) || !value->GetTime(&signingTime))
        {
            return 25;
        }
    }

    HashAlgorithm::HashAlgorithmType type = HashAlgorithm::none;
    if (!counter->GetDigestType(&type))
        return 5;
    CountedPtr<HashAlgorithm> hash = createHashAlgorithm(type);
    if (!hash)
        return 5;
    ByteArray digest;
    if (!hash->computeHash(signatureValue, digest))
        return 12;
    // What the countersigner signed must be this signature's value; an absent digest matches nothing.
    if (!haveDigest || !messageDigest.Equals(digest))
        return 56;
    ByteArray signedBytes;
    ByteArray attributesDigest;
    if (!counter->GetSignedAttributesForHashing(signedBytes) || !hash->computeHash(signedBytes, attributesDigest))
        return 12;
    const std::int64_t validationTime = signingTime >= 0 ? signingTime : m_now;

    CountedPtr<X509Certificate> certificate;
    if (CPKCS7::SignedData::FindVerifyingCertificate(counter.get(), m_pool.get(), attributesDigest, &signedBytes, type,
                                                     false, &certificate) != 0)
        return 7;
    CountedPtr<X509Chain> chain = MakeCounted<X509Chain>();
    if (!chain)
        return 12;
    chain->SetTrustContext(m_context);
    chain->SetExtraCertificates(m_pool.get());
    ChainPolicy policy;
    policy.kind = ChainPolicy::kTimeStamping;
    *time = signingTime;
    return chain->Build(certificate, m_flags, validationTime, policy);
}

std::int32_t AuthenticodeDeformatter::checkTimeStampToken(ASN1* values, const ByteArray& signatureValue,
                                                          std::int64_t* time) noexcept
{
    if (values->GetTag() != 0x31 || values->GetChildCount() < 1)
        return 30;
    CountedPtr<CPKCS7::ContentInfo> info = CPKCS7::ContentInfo::FromNode(values->GetChild(0));
    if (!info || info->GetContentType() != CPKCS7::kSignedDataOid)
        return 30;
    CountedPtr<CPKCS7::SignedData> token = CPKCS7::SignedData::FromBytes(info->GetContent(), true);
    if (!token || !token->GetContentInfo() ||
        token->GetContentInfo()->GetContentType() != CPKCS7::kTimeStampTokenInfoOid)
        return 30;
    CountedPtr<ASN1> wrapper = ASN1::Parse(token->GetContentInfo()->GetContent(), true);
    if (!wrapper || wrapper->GetChildCount() != 1 || wrapper->GetChild(0)->GetTag() != 0x04)
        return 30;
    CountedPtr<ASN1> tstInfo = ASN1::Parse(wrapper->GetChild(0)->GetValue(), true);
    if (!tstInfo || tstInfo->GetTag() != 0x30 || tstInfo->GetChildCount() <= 4)
        return 30;
    ASN1* version = tstInfo->GetChild(0);
    if (version->GetTag() != 0x02 || !version->ValueEquals(1, "\x01"))
        return 30;
    ASN1* imprint = tstInfo->GetChild(2);
    if (imprint->GetTag() != 0x30 || imprint->GetChildCount() != 2)
        return 30;
    HashAlgorithm::HashAlgorithmType type = HashAlgorithm::none;
    if (!algorithmHashType(imprint->GetChild(0), &type))
        return 30;
    ASN1* generated = tstInfo->GetChild(4);
    std::int64_t generatedAt = 0;
    if (generated->GetTag() != 0x18 || !generated->GetGeneralizedTime(&generatedAt))
        return 30;
    CountedPtr<HashAlgorithm> hash = createHashAlgorithm(type);
    if (!hash)
        return 5;
    ByteArray digest;
    if (!hash->computeHash(signatureValue, digest))
        return 12;
    if (!imprint->GetChild(1)->ValueEquals(digest))
        return 56;
    if (!addToPool(token->GetCertificates().get()))
        return 12;
    *time = generatedAt;
    return token->VerifyWithChain(m_context, m_now, m_flags & ~kCheckTimeStamps, CPKCS7::kTimeStampTokenInfoOid);
}

bool AuthenticodeDeformatter::Verify() noexcept
{
    std::int32_t& status = m_result.status;
    if ((m_flags & kSkipExtraData) == 0)
    {
        if (m_provider != nullptr && m_provider->HasExtraData())
            return status = 26, false;
        if (m_trailingBytes)
            return status = 54, false;
    }
    if (isFinalStatus(status))
        return false;
    if (m_signatureBytes.IsEmpty())
        status = 1;
    else if (!m_signerCertificate)
        status = 7;
    else if (!m_result.chain)
        status = 42;
    else if (!m_result.chain->GetAnchor() || !m_result.chainValid)
        status = 6;
    else if ((m_flags & kCheckTimeStamps) == 0)
    {
    }
    else if (m_result.timeStampTime == -1)
    {
        if (!m_signerCertificate->IsTimeValid(m_now))
            status = 8;
    }
    else if (!m_result.timeStampValid)
        status = 6;
    else if (!m_signerCertificate->IsTimeValid(m_result.timeStampTime))
        status = 4;
    return status == 0;
}

std::int32_t AuthenticodeDeformatter::FillInfo(FileTrustInfo* record) noexcept
{
    if (record == nullptr)
        return 6;
    AuthenticodeDeformatter* innermost = this;
    while (innermost->m_route == 2 && innermost->m_catalogVerifier)
    {
        record->resultFlags |= FileTrustInfo::kThroughCatalog;
        innermost = innermost->m_catalogVerifier.get();
    }
    if (innermost->m_route == 3 && innermost->m_cachedRecord != nullptr)
        return copyCachedRecord(*innermost->m_cachedRecord, record);
    CPKCS7::SignedData* signature = innermost->m_current.get();
    if (signature == nullptr || !signature->GetContentInfo())
        return 2;
    const std::string& type = signature->GetContentInfo()->GetContentType();
    if (type != kIndirectDataOid && type != CPKCS7::kTrustListOid)
        return 2;
    CountedPtr<CPKCS7::SignerInfo> signer = signature->GetSignerInfo();
    if (!signer)
        return 9;
    CountedPtr<X509CertificateCollection> certificates = signature->GetCertificates();
    if (!certificates || certificates->GetSize() == 0)
        return 7;
    CountedPtr<X509Certificate> certificate;
    for (std::int64_t i = 0; !certificate && i < certificates->GetSize(); ++i)
    {
        CountedPtr<X509Certificate> candidate = certificates->GetAt(i);
        if (signer->MatchesCertificate(candidate.get()) &&
            signer->GetEncryptedDigest().GetLength() / 8 < candidate->GetPublicKey().GetLength())
            certificate = candidate;
    }
    if (!certificate)
        return 3;
    const std::uint32_t wanted = record->wanted;
    if ((wanted & FileTrustInfo::kWantSignerName) != 0)
    {
        if (const int answer = copyNameText(certificate->GetSubjectText(), 5, record->text, record->textCapacity);
            answer != 0)
            return answer;
    }
    if ((wanted & FileTrustInfo::kWantIssuer) != 0)
    {
        if (const int answer = copyNameText(certificate->GetIssuerText(), 7, record->issuer, record->issuerCapacity);
            answer != 0)
            return answer;
    }
    if ((wanted & FileTrustInfo::kWantThumbprint) != 0)
    {
        CountedPtr<HashAlgorithm> sha1 = createHashAlgorithm(HashAlgorithm::SHA1);
        ByteArray thumbprint;
        if (!sha1 || !sha1->computeHash(certificate->GetEncoded(), thumbprint) || thumbprint.GetLength() != 20)
            return 8;
        if (!FileTrustInfo::setBytes(record->thumbprint, record->thumbprintLength, thumbprint.GetData(), 20))
            return 1;
    }
    if ((wanted & FileTrustInfo::kWantIssuerIsSubject) != 0 &&
        certificate->GetIssuerEncoding().Equals(certificate->GetSubjectEncoding()))
        record->resultFlags |= FileTrustInfo::kIssuerIsSubject;
    if ((wanted & FileTrustInfo::kWantSelfIssued) != 0 && certificate->IsSelfIssued())
        record->resultFlags |= FileTrustInfo::kSelfIssued;
    std::int32_t result = 0;
    if ((wanted & FileTrustInfo::kWantCertificatePath) != 0)
        result = innermost->fillCertificatePath(record);
    if ((wanted & FileTrustInfo::kWantSerial) != 0)
    {
        const ByteArray& serial = signer->GetSerialNumber();
        // Least significant byte first, as the platform's records hold serial numbers.
        ByteArray reversed;
        if (serial.IsEmpty())
            result = 4;
        else if (!reversed.SetSize(serial.GetLength()))
            result = 1;
        else
        {
            for (std::int64_t i = 0; i < serial.GetLength(); ++i)
                reversed.GetData()[i] = serial.GetData()[serial.GetLength() - 1 - i];
            if (!FileTrustInfo::setBytes(record->serial, record->serialLength, reversed.GetData(),
                                         static_cast<std::uint64_t>(reversed.GetLength())))
                result = 1;
        }
    }
    return result;
}

std::int32_t AuthenticodeDeformatter::fillCertificatePath(FileTrustInfo* record) const noexcept
{
    const CountedPtr<X509Chain>& chain = m_result.chain;
    if (m_result.status == -1 || !chain)
        return 5;
    const CountedPtr<X509CertificateCollection> path = chain->GetPath();
    const CountedPtr<X509Certificate> anchor = chain->GetAnchor();
    if (!path || path->GetSize() == 0 || !anchor || anchor->GetSubjectText() == nullptr)
        return 5;
    try
    {
        // From the root down to the signer; a path that holds the root itself names it once.
        std::wstring text = anchor->GetSubjectText();
        for (std::int64_t i = path->GetSize() - 1; i >= 0; --i)
        {
            const wchar_t* subject = path->GetAt(i)->GetSubjectText();
            if (subject == nullptr)
                return 5;
            if (text != subject)
                text.append(L"\\").append(subject);
        }
        return FileTrustInfo::setText(record->text, record->textCapacity, text.c_str()) ? 0 : 1;
    }
    catch (...)
    {
        return 1;
    }
}

std::int32_t AuthenticodeDeformatter::GetStatus() noexcept
{
    if (m_result.status == -1)
        Verify();
    return m_result.status;
}

}  // namespace corelib
