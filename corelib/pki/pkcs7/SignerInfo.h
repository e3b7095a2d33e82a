/*
 * Declares the decoded form of a message's first signer, with the lookups that signature checking
 * needs. Objects are made through FromNode, which gives a null pointer when decoding fails, so a
 * caller does not receive a half-filled one.
 */
#pragma once

#include <cstdint>
#include <string>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/x509/X509Certificate.h"

namespace corelib::CPKCS7
{

// The first SignerInfo of a signerInfos SET.
class SignerInfo
{
public:
    SignerInfo() noexcept = default;
    // The object owns m_issuerText and frees it in the destructor; a memberwise copy would free
    // the same buffer twice.
    SignerInfo(const SignerInfo&) = delete;
    SignerInfo& operator=(const SignerInfo&) = delete;
    ~SignerInfo();

    static CountedPtr<SignerInfo> FromNode(ASN1* signerInfos) noexcept;

    // 0 with the attribute (type, values SET); 17 malformed, 28 missing, 12 an incomplete copy.
    std::int32_t FindSignedAttribute(const char* oid, ASN1** attribute) noexcept;
    // The signed attributes as the signature covers them: an explicit SET OF, not the [0] of the message.
    bool GetSignedAttributesForHashing(ByteArray& out) const noexcept;
    bool GetDigestType(HashAlgorithm::HashAlgorithmType* type) const noexcept;
    bool MatchesCertificate(X509Certificate* certificate) const noexcept;

    std::uint8_t GetVersion() const noexcept { return m_version; }
    const std::string& GetDigestAlgorithm() const noexcept { return m_digestAlgorithm; }
    const ByteArray& GetSerialNumber() const noexcept { return m_serialNumber; }
    const ByteArray& GetEncryptedDigest() const noexcept { return m_encryptedDigest; }
    const ByteArray& GetIssuer() const noexcept { return m_issuer; }
    // Null when the signer is named by a subject key identifier; otherwise it lasts as long as
    // this object.
    const wchar_t* GetIssuerText() const noexcept { return m_issuerText; }
    const ByteArray& GetSubjectKeyIdentifier() const noexcept { return m_subjectKeyIdentifier; }
    std::int64_t GetSignedAttributeCount() const noexcept { return m_signedAttributes.GetSize(); }
    CArrayNoThrow<ASN1>& GetSignedAttributes() noexcept { return m_signedAttributes; }
    CArrayNoThrow<ASN1>& GetUnsignedAttributes() noexcept { return m_unsignedAttributes; }

private:
    bool Decode(ASN1* signerInfos) noexcept;

    std::uint8_t m_version = 1;
    std::string m_digestAlgorithm;
    // FindSignedAttribute hands out pointers to these elements, so they must not be used after the
    // array is resized or the signer is gone.
    CArrayNoThrow<ASN1> m_signedAttributes;
    ByteArray m_signedAttributesEncoding;
    CArrayNoThrow<ASN1> m_unsignedAttributes;
    ByteArray m_encryptedDigest;
    ByteArray m_issuer;
    // Filled by FormatNameW and released with std::free.
    wchar_t* m_issuerText = nullptr;
    ByteArray m_serialNumber;
    // Set only for a version 3 signer named by a [0] identifier; the issuer and serial number are
    // then empty.
    ByteArray m_subjectKeyIdentifier;
};

}  // namespace corelib::CPKCS7
