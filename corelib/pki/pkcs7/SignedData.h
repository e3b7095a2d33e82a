#pragma once

#include <cstdint>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/chain/X509Chain.h"
#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/hash/AlgorithmIdentifier.h"
#include "corelib/pki/hash/IHashAlgorithm.h"
#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/SignerInfo.h"
#include "corelib/pki/x509/X509Certificate.h"
#include "corelib/pki/x509/X509CertificateCollection.h"

namespace corelib::CPKCS7
{

// A SignedData message: its digest algorithms, encapsulated content, certificates, revocation lists (kept
// as they are) and first signer, and the check of that signer's signature.
class SignedData
{
public:
    // A detached signature with signed attributes whose content digest nobody supplied: the signature
    // covers the attributes, but nothing ties them to any content, so it is not reported as verified.
    static constexpr std::int32_t kDetachedContentUnchecked = 62;

    // bytes: a ContentInfo's content, the [0] element.
    static CountedPtr<SignedData> FromBytes(const ByteArray& bytes, bool deep) noexcept;
    static CountedPtr<SignedData> FromNode(ASN1* element) noexcept;

    CountedPtr<ContentInfo> GetContentInfo() const noexcept { return m_contentInfo; }
    CountedPtr<X509CertificateCollection> GetCertificates() const noexcept { return m_certificates; }
    CountedPtr<SignerInfo> GetSignerInfo() const noexcept { return m_signerInfo; }
    CountedPtr<X509Certificate> GetSignerCertificate() const noexcept { return m_signerCertificate; }
    CountedPtr<X509Chain> GetChain() const noexcept { return m_chain; }
    bool IsChainTrusted() const noexcept { return m_chainTrusted; }
    std::uint8_t GetVersion() const noexcept { return m_version; }
    bool HasSignedAttributes() const noexcept { return m_hasSignedAttributes; }
    const CArrayNoThrow<CountedPtr<AlgorithmIdentifier>>& GetDigestAlgorithms() const noexcept
    {
        return m_digestAlgorithms;
    }
    const CArrayNoThrow<ByteArray>& GetCrls() const noexcept { return m_crls; }

    // Digests the encapsulated content's contents octets into the hash object.
    bool HashContent(IHashAlgorithm* hash, std::uint8_t expectedTag = 0) const noexcept;
    // 0 when the first signer's signature verifies with a certificate of the message. A detached message
    // is checked against externalDigest, the digest of its content with the signer's digest algorithm.
    std::int32_t VerifySignature(const char* expectedContentType, const ByteArray* externalDigest = nullptr) noexcept;
    // The signature, then the signer's chain on the trust context. Without a policy the chain is built for the
    // usage the content type implies: time stamping for time-stamp information, any usage otherwise.
    std::int32_t VerifyWithChain(FileTrustVerifier* trustContext, std::int64_t time, std::uint32_t flags,
                                 const char* expectedContentType, const ByteArray* externalDigest = nullptr,
                                 const ChainPolicy* policy = nullptr) noexcept;

    // The first certificate that matches the signer (issuer and serial number, a key longer than an eighth of
    // the signature) and whose key verifies the signer's signature: 0 and that certificate; 58 when only keys
    // whose RSA exponent is refused were left (checked when checkExponent is set); else 29. digest: of what the
    // signer signed; message: those bytes themselves, null when only the digest is known.
    static std::int32_t FindVerifyingCertificate(SignerInfo* signer, const X509CertificateCollection* certificates,
                                                 const ByteArray& digest, const ByteArray* message,
                                                 HashAlgorithm::HashAlgorithmType type, bool checkExponent,
                                                 CountedPtr<X509Certificate>* found) noexcept;

private:
    bool Decode(ASN1* element) noexcept;
    // digest: of what the signer signed; message: those bytes themselves, null when only the digest is known.
    std::int32_t verifyWithCertificates(const ByteArray& digest, const ByteArray* message,
                                        HashAlgorithm::HashAlgorithmType type) noexcept;

    std::uint8_t m_version = 1;
    CArrayNoThrow<CountedPtr<AlgorithmIdentifier>> m_digestAlgorithms;
    bool m_hasSignedAttributes = true;
    CountedPtr<ContentInfo> m_contentInfo;
    CountedPtr<X509CertificateCollection> m_certificates;
    CArrayNoThrow<ByteArray> m_crls;
    CountedPtr<SignerInfo> m_signerInfo;
    CountedPtr<X509Certificate> m_signerCertificate;
    CountedPtr<X509Chain> m_chain;
    bool m_chainTrusted = false;
};

}  // namespace corelib::CPKCS7
