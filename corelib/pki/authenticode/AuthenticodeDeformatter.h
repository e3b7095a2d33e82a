#pragma once

#include <cstdint>
#include <memory>

#include "corelib/pki/authenticode/CatalogContentReader.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/chain/X509Chain.h"
#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/hash/ParallelHashAlgorithm.h"
#include "corelib/pki/pkcs7/SignedData.h"
#include "corelib/pki/signedobj/SignedObjectProvider.h"
#include "corelib/pki/verify/FileTrustInfo.h"
#include "corelib/pki/verify/IAuthStream.h"
#include "corelib/pki/x509/X509Certificate.h"
#include "corelib/pki/x509/X509CertificateCollection.h"

namespace corelib
{

// Judges one signed file: its embedded signature and the signatures nested in it, each signed file digest
// against the file's own, each signer's signature and chain, the publisher check and the time stamps, ending
// in one status (0 trusted). Used by one thread; the stream and the context are the caller's.
class AuthenticodeDeformatter
{
public:
    // Verify flags this verifier reads itself; the chain builder gets the same word.
    static constexpr std::uint32_t kCheckTimeStamps = 0x001;
    static constexpr std::uint32_t kUseCatalogs = 0x008;
    static constexpr std::uint32_t kCacheCatalogs = 0x010;
    static constexpr std::uint32_t kCachePath = 0x040;
    static constexpr std::uint32_t kRelaxedSelection = 0x100;
    static constexpr std::uint32_t kPackageCatalogFirst = 0x200;
    static constexpr std::uint32_t kPublisherCheck = 0x800;
    static constexpr std::uint32_t kSkipExtraData = 0x1000;
    static constexpr std::uint32_t kDefaultFlags = 251;

    struct SignedDataTrustInfo
    {
        std::int32_t status = -1;
        bool chainValid = false;
        bool timeStampValid = false;
        std::int64_t timeStampTime = -1;
        CountedPtr<X509Chain> chain;
        std::int32_t stage = 0;
    };

    // now: seconds since 1970 UTC, the time signers without a time stamp are judged at.
    AuthenticodeDeformatter(FileTrustVerifier* context, std::int64_t now) noexcept;
    AuthenticodeDeformatter(const AuthenticodeDeformatter&) = delete;
    AuthenticodeDeformatter& operator=(const AuthenticodeDeformatter&) = delete;
    ~AuthenticodeDeformatter();

    void SetStrictSelection(bool strict) noexcept { m_strict = strict; }
    void SetFlags(std::uint32_t flags) noexcept { m_flags = flags; }
    void SetCriteria(const SubjectCriteria* criteria) noexcept { m_criteria = criteria; }

    // nestingLimit: how many nested signatures are looked at, negative for all of them.
    bool Open(IAuthStream* stream, std::int64_t nestingLimit) noexcept;
    bool Verify() noexcept;
    std::int32_t GetStatus() noexcept;
    void Clear() noexcept;
    // Fills the items the record wants from the signature last judged (the catalog's, for a file judged
    // through one) and answers the info result: 0, or the code of the first item that could not be given.
    std::int32_t FillInfo(FileTrustInfo* record) noexcept;

    bool IsStrictSelection() const noexcept { return m_strict; }
    // 0 not judged, 1 by its embedded signature, 2 through a catalog, 3 through a catalog verified before.
    std::int32_t GetRoute() const noexcept { return m_route; }
    std::int64_t GetSignatureCount() const noexcept { return m_signatures.GetSize(); }
    const SignedDataTrustInfo& GetResult() const noexcept { return m_result; }
    CountedPtr<X509Certificate> GetSignerCertificate() const noexcept { return m_signerCertificate; }
    // Whether the file's SHA-1 and SHA-256 (or other) digests were computed; the digest of one type.
    bool GetFileDigest(HashAlgorithm::HashAlgorithmType type, ByteArray& digest) noexcept;

private:
    bool fail(std::int32_t status) noexcept
    {
        m_result.status = status;
        return false;
    }
    std::int32_t getProvider() noexcept;
    std::int32_t collectSignatures(CPKCS7::ContentInfo* outer, std::int64_t limit) noexcept;
    std::int32_t collectDigestTypes(CArrayNoThrow<HashAlgorithm::HashAlgorithmType>& types) noexcept;
    std::int32_t computeFileDigest(const CArrayNoThrow<HashAlgorithm::HashAlgorithmType>& types) noexcept;
    std::int32_t judgeSignature(CPKCS7::SignedData* signature) noexcept;
    SignedDataTrustInfo verifySigner(CPKCS7::SignedData* signature, const char* contentType) noexcept;
    std::int32_t checkCatalogSignature() noexcept;
    bool catalogRoute(std::int32_t readStatus) noexcept;
    std::int32_t verifyCatalog(const wchar_t* path) noexcept;
    // Verifies the catalog, or takes its record from the context's cache: the status, the route set.
    std::int32_t judgeCatalog(const wchar_t* path) noexcept;
    // The signer's chain as text, the root's name first and a backslash before each name below it.
    std::int32_t fillCertificatePath(FileTrustInfo* record) const noexcept;
    static std::int32_t copyCachedRecord(const FileTrustInfo& cached, FileTrustInfo* record) noexcept;
    std::int32_t checkTimeStamps(CPKCS7::SignerInfo* signer, SignedDataTrustInfo& result) noexcept;
    // An old-style countersignature (a SignerInfo over the signature's value): 0 when it verifies and its
    // signer chains for time stamping, else the code; the signing time it names, -1 for none.
    std::int32_t checkCountersignature(ASN1* values, const ByteArray& signatureValue, std::int64_t* time) noexcept;
    std::int32_t checkTimeStampToken(ASN1* values, const ByteArray& signatureValue, std::int64_t* time) noexcept;
    bool addToPool(const X509CertificateCollection* certificates) noexcept;

    CatalogContentReader m_catalogReader;
    IAuthStream* m_stream = nullptr;
    SignedObjectProvider* m_provider = nullptr;
    CountedPtr<ParallelHashAlgorithm> m_fileDigest;
    FileTrustVerifier* m_context = nullptr;
    bool m_strict = true;
    std::int64_t m_now = 0;
    CountedPtr<X509CertificateCollection> m_pool;
    CountedPtr<X509Certificate> m_signerCertificate;
    CountedPtr<CPKCS7::SignedData> m_current;
    SignedDataTrustInfo m_result;
    bool m_trailingBytes = false;
    ByteArray m_signatureBytes;
    std::uint32_t m_flags = kDefaultFlags;
    const SubjectCriteria* m_criteria = nullptr;
    CArrayNoThrow<CountedPtr<CPKCS7::SignedData>> m_signatures;
    std::int32_t m_route = 0;
    std::unique_ptr<AuthenticodeDeformatter> m_catalogVerifier;
    // The context's cache owns it.
    FileTrustInfo* m_cachedRecord = nullptr;
};

}  // namespace corelib
