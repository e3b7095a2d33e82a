#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/eddsa/Ed25519Algorithm.h"
#include "corelib/pki/eddsa/Ed448Algorithm.h"
#include "corelib/pki/hash/AlgorithmIdentifier.h"
#include "corelib/pki/mldsa/MLDSAAlgorithm.h"
#include "corelib/pki/rsa/RSAImpl.h"
#include "corelib/pki/sig/AsymmetricSignatureDeformatter.h"
#include "corelib/pki/x509/X509Extension.h"
#include "corelib/pki/x509/X509ExtensionCollection.h"

namespace corelib
{

// Result of MatchIssuer: status 8 when the signature was not checked or did not verify.
struct IssuerMatch
{
    bool matched = false;
    std::int32_t status = 0;
};

// One encoded Name a MatchSubject of kind 1 compares with.
struct SubjectNameEntry
{
    const std::uint8_t* bytes = nullptr;
    std::uint64_t length = 0;
};

// What MatchSubject compares the subject with: kind 1 a list of encoded names; kinds 2 and 3 an attribute
// list (all attributes must match for kind 2; kind 3 also takes a subject that has more).
struct SubjectCriteria
{
    std::int32_t kind = 0;
    const void* data = nullptr;  // kind 1: SubjectNameList; kinds 2, 3: NameMatchList
};

struct SubjectNameList
{
    std::uint32_t count = 0;
    const SubjectNameEntry* entries = nullptr;
};

// One DER certificate, decoded once and then shared read-only; the digest of the signed part, the two
// name texts and the self-issued answer are computed on first use and kept.
class X509Certificate
{
public:
    // Key kinds of the subject public key: the kinds of the key objects its verifiers are made of.
    using AlgorithmKind = ::corelib::AlgorithmKind;
    static constexpr AlgorithmKind RSA = AlgorithmKind::RSA;
    static constexpr AlgorithmKind ECC = AlgorithmKind::ECC;
    static constexpr AlgorithmKind Ed25519 = AlgorithmKind::Ed25519;
    static constexpr AlgorithmKind Ed448 = AlgorithmKind::Ed448;
    static constexpr AlgorithmKind MLDSA = AlgorithmKind::MLDSA;

    X509Certificate() noexcept = default;
    X509Certificate(const X509Certificate&) = delete;
    X509Certificate& operator=(const X509Certificate&) = delete;
    ~X509Certificate();

    bool Decode(const ByteArray& bytes) noexcept;

    const ByteArray& GetEncoded() const noexcept { return m_encoded; }
    const ByteArray& GetTbsEncoded() const noexcept { return m_tbsEncoded; }
    const ByteArray& GetPublicKey() const noexcept { return m_publicKey; }
    const ByteArray& GetPublicKeyParameters() const noexcept { return m_publicKeyParameters; }
    const ByteArray& GetSubjectPublicKeyInfo() const noexcept { return m_subjectPublicKeyInfo; }
    const ByteArray& GetSerialNumber() const noexcept { return m_serialNumber; }
    const ByteArray& GetIssuerUniqueId() const noexcept { return m_issuerUniqueId; }
    const ByteArray& GetSubjectUniqueId() const noexcept { return m_subjectUniqueId; }
    std::int32_t GetVersion() const noexcept { return m_version; }
    std::int64_t GetNotBefore() const noexcept { return m_notBefore; }
    std::int64_t GetNotAfter() const noexcept { return m_notAfter; }
    AlgorithmKind GetKeyKind() const noexcept { return m_keyKind; }
    std::int32_t GetCurve() const noexcept { return m_curve; }
    bool HasECKey() const noexcept { return m_keyKind == ECC; }
    const CountedPtr<AlgorithmIdentifier>& GetSignatureAlgorithm() const noexcept { return m_signatureAlgorithm; }
    CountedPtr<X509ExtensionCollection> GetExtensions() const noexcept { return m_extensions; }
    // The whole encodings of the issuer and subject Names.
    const ByteArray& GetIssuerEncoding() noexcept { return m_issuer.GetEncoding(); }
    const ByteArray& GetSubjectEncoding() noexcept { return m_subject.GetEncoding(); }

    bool IsTimeValid(std::int64_t time) const noexcept;
    bool IsIssuerEqualSubject() noexcept;
    // Texts as "CN=x, O=y", valid while the certificate lives; null when the name cannot be rendered.
    const wchar_t* GetIssuerText() noexcept;
    const wchar_t* GetSubjectText() noexcept;

    bool GetCertHash(HashAlgorithm::HashAlgorithmType type, ByteArray& out) const noexcept;
    bool GetPublicKeyHash(ByteArray& out) const noexcept;
    bool GetTbsHash(ByteArray& out) noexcept;
    bool GetSignatureValue(ByteArray& out) noexcept;

    // A deformatter of this certificate's key kind holding its public key; empty when the key cannot be
    // built (an unknown curve, a key of the wrong length, a DSA key read as RSA).
    CountedPtr<AsymmetricSignatureDeformatter> GetSignatureDeformatter() noexcept;
    // Read once and kept with the certificate, so that every check with it reuses the key's Montgomery
    // constants: the object is shared by every caller and thread, and nobody may change it.
    CountedPtr<RSAImpl> GetRSAPublicKey() noexcept;
    // Empty unless the key is exactly 32 (57) bytes.
    CountedPtr<Ed25519Algorithm> GetEd25519PublicKey() noexcept;
    CountedPtr<Ed448Algorithm> GetEd448PublicKey() noexcept;
    // The parameter set is the one the key's own algorithm identifier names; empty when the key's length is
    // not that set's.
    CountedPtr<MLDSAAlgorithm> GetMLDSAPublicKey() noexcept;

    // The signatureAlgorithm outside the signed part is byte for byte the signature identifier inside it. When
    // they differ, what the signer signed is not what the certificate claims was used, and its signature never
    // verifies.
    bool HasMatchingSignatureAlgorithms() const noexcept { return m_signatureAlgorithmsMatch; }
    // This certificate's signature verifies with the issuer's key. MD2 and MD5 signatures never do.
    bool IsSignedBy(X509Certificate* issuer) noexcept;
    // The same check with a deformatter the caller made from the issuer and may have set up, as a chain
    // builder does to let a listed anchor's MD5 self-signature count.
    bool IsSignedWith(AsymmetricSignatureDeformatter* deformatter) noexcept;
    // The child's issuer name must be the candidate's subject name; when the child names an authority key
    // identifier and the candidate a subject key identifier, those must be equal too.
    static IssuerMatch MatchIssuer(X509Certificate* child, X509Certificate* candidate, bool verify) noexcept;
    bool IsSelfIssued() noexcept;
    // 1 no match, 2 match, 3 no usable criteria.
    std::int32_t MatchSubject(const SubjectCriteria* criteria) noexcept;
    bool SetExtendedKeyUsage(const CountedPtr<X509Extension>& extension) noexcept;

    static std::int32_t Compare(const X509Certificate* first, const X509Certificate* second) noexcept;
    bool HasSameIssuerAndSerial(X509Certificate* other) noexcept;

private:
    void lock() noexcept;
    void unlock() noexcept;
    const wchar_t* nameText(ASN1& name, wchar_t*& cache) noexcept;
    bool keyIdentifiers(ByteArray& authority, ByteArray& subject) const noexcept;
    CountedPtr<RSAImpl> readRSAPublicKey() const noexcept;

    std::atomic<std::uint32_t> m_lock{0};
    ByteArray m_encoded;
    ByteArray m_tbsEncoded;
    std::int64_t m_notBefore = -1;
    std::int64_t m_notAfter = -1;
    ASN1 m_issuer;
    wchar_t* m_issuerText = nullptr;
    ByteArray m_publicKeyParameters;
    ASN1 m_subject;
    wchar_t* m_subjectText = nullptr;
    ByteArray m_publicKey;
    ByteArray m_subjectPublicKeyInfo;
    ByteArray m_signatureValue;
    CountedPtr<AlgorithmIdentifier> m_signatureAlgorithm;
    ByteArray m_tbsHash;
    // The RSA key, once read (empty when it could not be built); both under the lock.
    CountedPtr<RSAImpl> m_rsaKey;
    bool m_rsaKeyRead = false;
    std::int32_t m_version = -1;
    ByteArray m_serialNumber;
    ByteArray m_issuerUniqueId;
    ByteArray m_subjectUniqueId;
    CountedPtr<X509ExtensionCollection> m_extensions;
    std::atomic<std::int32_t> m_selfIssued{-1};
    AlgorithmKind m_keyKind = RSA;
    std::int32_t m_curve = 0;
    // For an ML-DSA key: 0 ML-DSA-44, 1 ML-DSA-65, 2 ML-DSA-87.
    std::uint32_t m_mlDsaSet = 0;
    bool m_signatureAlgorithmsMatch = false;
};

// A certificate from DER bytes or from the first "CERTIFICATE" block of a PEM text; empty on any failure.
CountedPtr<X509Certificate> CreateX509Certificate(const ByteArray& bytes) noexcept;

}  // namespace corelib
