/*
 * Parses a file's signature into signed data and its signed file digest, then checks the signer
 * and builds a code-signing chain. readSignature has to come first, since it stores the signature
 * that verifySigner works on; until signed data has been parsed, verifySigner returns 9.
 */
#include "corelib/pki/authenticode/AuthenticodeSignatureReader.h"

#include "corelib/pki/pkcs7/ContentInfo.h"

namespace corelib
{

std::int32_t AuthenticodeSignatureReader::readSignature(const ByteArray& signature) noexcept
{
    m_signature.reset();
    m_chain.reset();
    m_type = HashAlgorithm::none;
    CountedPtr<CPKCS7::ContentInfo> outer = CPKCS7::ContentInfo::FromBytes(signature, false);
    if (!outer || outer->GetContentType() != CPKCS7::kSignedDataOid)
        return 9;
    // The certificate entry pads the signed data to eight bytes with zeros; anything else behind it is
    // data the signature does not cover.
    const std::int64_t padded = (outer->GetEndPosition() + 7) & ~static_cast<std::int64_t>(7);
    // An end position of 1003 rounds up to 1008, so the scan starts at byte 1008; flag 0x1000
    // skips it.
    for (std::int64_t i = padded; (m_flags & 0x1000) == 0 && i < signature.GetLength(); ++i)
    {
        if (signature.GetData()[i] != 0)
            return 54;
    }
    m_signature = CPKCS7::SignedData::FromBytes(outer->GetContent(), true);
    if (!m_signature || !m_content.read(m_signature.get()))
        return 16;
    return m_content.digestType(&m_type);
}

std::int32_t AuthenticodeSignatureReader::verifySigner() noexcept
{
    if (!m_signature)
        return 9;
    const std::int32_t status = m_signature->VerifySignature(kIndirectDataOid);
    // Codes 27 and 29 are mapped to this reader's 17 and 2; other failures pass through unchanged.
    if (status == 27)
        return 17;
    if (status == 29)
        return 2;
    if (status != 0)
        return status;
    m_chain = MakeCounted<X509Chain>();
    if (!m_chain)
        return 12;
    m_chain->SetTrustContext(m_context);
    m_chain->SetExtraCertificates(m_signature->GetCertificates().get());
    ChainPolicy policy;
    policy.kind = ChainPolicy::kCodeSigning;
    return m_chain->Build(m_signature->GetSignerCertificate(), m_flags, m_time, policy);
}

}  // namespace corelib
