/*
 * Decodes the first signer of a message and answers what the signature check asks of it. Decode
 * keeps the signed attributes twice: as copied nodes, which FindSignedAttribute searches, and as
 * their original encoding, from which GetSignedAttributesForHashing makes the bytes to digest. The
 * issuer and serial number it stores are what MatchesCertificate compares.
 */
#include "corelib/pki/pkcs7/SignerInfo.h"

#include <cstdlib>

#include "corelib/pki/hash/HashOids.h"

namespace corelib::CPKCS7
{

SignerInfo::~SignerInfo()
{
    std::free(m_issuerText);
}

CountedPtr<SignerInfo> SignerInfo::FromNode(ASN1* signerInfos) noexcept
{
    CountedPtr<SignerInfo> signer = MakeCounted<SignerInfo>();
    if (!signer || signerInfos == nullptr || !signer->Decode(signerInfos))
        return {};
    return signer;
}

namespace
{

bool appendCopies(ASN1* from, CArrayNoThrow<ASN1>& to) noexcept
{
    const std::int64_t count = from->GetChildCount();
    for (std::int64_t i = 0; i < count; ++i)
    {
        const std::int64_t index = to.GetSize();
        if (!to.SetSize(index + 1))
            return false;
        // The outcome of the copy is not looked at here; FindSignedAttribute tests the node with
        // IsValid and returns 12.
        to[index].CopyFrom(*from->GetChild(i));
    }
    return true;
}

}  // namespace

bool SignerInfo::Decode(ASN1* signerInfos) noexcept
{
    if (signerInfos->GetChildCount() < 1)
        return false;
    ASN1* info = signerInfos->GetChild(0);
    if (info->GetTag() != 0x30 || info->GetChildCount() < 5)
        return false;
    const std::int64_t count = info->GetChildCount();
    ASN1* version = info->GetChild(0);
    if (version->GetTag() != 0x02 || version->GetValueLength() < 1)
        return false;
    m_version = version->GetValue().GetAt(0);

    ASN1* identifier = info->GetChild(1);
    if (!identifier->EnsureDecoded(true))
        return false;
    if (identifier->GetTag() == 0x80 && m_version == 3)
    {
        // On this path the issuer stays empty, so MatchesCertificate is false for every
        // certificate.
        m_subjectKeyIdentifier = identifier->GetValue();
    }
    else
    {
        if (identifier->GetChildCount() < 2 || !FormatNameW(identifier->GetChild(0), &m_issuerText, false))
            return false;
        // Matching uses this encoding, not the formatted text.
        m_issuer = identifier->GetChild(0)->GetEncoding();
        m_serialNumber = identifier->GetChild(1)->GetValue();
    }

    ASN1* digest = info->GetChild(2);
    if (!digest->EnsureDecoded(true) || digest->GetChildCount() < 1 ||
        !digest->GetChild(0)->GetOidText(m_digestAlgorithm))
        return false;

    ASN1* attributes = info->GetChild(3);
    // Taken before the tag is known: without signed attributes this holds the encoding of whatever
    // field stands at index 3, so it is to be hashed only when the attribute count is above zero.
    m_signedAttributesEncoding = attributes->GetEncoding();
    // Index of the signature. Signed attributes move it from 4 to 5, so with them a signer of five
    // children is refused below.
    std::int64_t position = 4;
    if (attributes->GetTag() == 0xA0)
    {
        if (!attributes->EnsureDecoded(true) || !appendCopies(attributes, m_signedAttributes))
            return false;
        position = 5;
    }
    if (position >= count)
        return false;
    ASN1* signature = info->GetChild(position);
    if (signature->GetTag() == 0x04)
        m_encryptedDigest = signature->GetValue();
    else
        m_encryptedDigest.Clear();
    if (position + 1 < count && info->GetChild(position + 1)->GetTag() == 0xA1)
    {
        ASN1* unsignedAttributes = info->GetChild(position + 1);
        if (!unsignedAttributes->EnsureDecoded(true) || !appendCopies(unsignedAttributes, m_unsignedAttributes))
            return false;
    }
    return true;
}

std::int32_t SignerInfo::FindSignedAttribute(const char* oid, ASN1** attribute) noexcept
{
    if (oid == nullptr || attribute == nullptr)
        return 17;
    for (std::int64_t i = 0; i < m_signedAttributes.GetSize(); ++i)
    {
        ASN1& candidate = m_signedAttributes[i];
        std::string type;
        // A malformed attribute ahead of the wanted one ends the search with 17. Of several with
        // the same type, the first is returned.
        if (candidate.GetChildCount() < 1 || !candidate.GetChild(0)->GetOidText(type))
            return 17;
        if (type != oid)
            continue;
        if (candidate.GetChildCount() < 2)
            return 17;
        if (!candidate.IsValid())
            return 12;
        *attribute = &candidate;
        return 0;
    }
    return 28;
}

bool SignerInfo::GetSignedAttributesForHashing(ByteArray& out) const noexcept
{
    ByteArray copy;
    if (!copy.CopyTail(m_signedAttributesEncoding, 0))
        return false;
    // The signature is made over the SET OF tag 0x31, while the message carries 0xA0 in its place;
    // the length and contents octets are the same. The change is made on a copy, so the stored
    // encoding keeps its tag.
    if (!copy.IsEmpty())
        *copy.ElementAt(0) = 0x31;
    out = copy;
    return true;
}

bool SignerInfo::GetDigestType(HashAlgorithm::HashAlgorithmType* type) const noexcept
{
    return type != nullptr && hashTypeFromOid(m_digestAlgorithm.c_str(), type) && *type != HashAlgorithm::none;
}

bool SignerInfo::MatchesCertificate(X509Certificate* certificate) const noexcept
{
    if (certificate == nullptr || m_issuer.IsEmpty())
        return false;
    return m_issuer.Equals(certificate->GetIssuerEncoding()) && m_serialNumber.Equals(certificate->GetSerialNumber());
}

}  // namespace corelib::CPKCS7
