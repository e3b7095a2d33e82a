/*
 * Checks an RSA signature over a digest by one of three routes: PSS when parameters are set, a
 * comparison of whole encoded blocks for MD2 and MD5, and the key's own VerifyHash otherwise. The
 * key and the hash type must be set before VerifyHash is called.
 */
#include "corelib/pki/x509/RsaKeySignatureVerifier.h"

#include <cstring>

namespace corelib
{

bool RsaKeySignatureVerifier::VerifyHash(const ByteArray& digest, const ByteArray& signature) noexcept
{
    if (!m_key || m_hashType == HashAlgorithm::none || !m_key->IsExponentPlausible())
        return false;
    if (m_pss)
    {
        // The PSS check masks with MGF1 over the message hash; other mask hashes are not taken.
        if (m_pss->maskGeneration != RsaPssParams::kMgf1 || m_pss->mgf1Hash != m_hashType)
            return false;
        CountedPtr<HashAlgorithm> hash = createHashAlgorithm(m_hashType);
        return hash && rsaPssVerify(m_key.get(), hash.get(), digest, signature, m_pss->saltLength);
    }
    if (m_hashType == HashAlgorithm::MD2 || m_hashType == HashAlgorithm::MD5)
        return m_allowLegacy && verifyLegacy(digest, signature);
    return m_key->VerifyHash(digest, m_hashType, signature);
}

bool RsaKeySignatureVerifier::verifyLegacy(const ByteArray& digest, const ByteArray& signature) noexcept
{
    CountedPtr<HashAlgorithm> hash = createHashAlgorithm(m_hashType);
    const std::int64_t k = m_key->GetKeySize() / 8;
    ByteArray stripped;
    ByteArray opened;
    if (!hash || signature.IsEmpty() || !signature.stripLeadingZeros(stripped) ||
        !m_key->PublicOperation(stripped, opened) || opened.GetLength() > k)
        return false;
    ByteArray aligned;
    if (!aligned.SetSize(k))
        return false;
    // A block shorter than k is right-aligned over zeros: with k = 128 and 127 octets, the copy
    // starts at offset 1. The length check above keeps that offset from going negative.
    std::memset(aligned.GetData(), 0, static_cast<std::size_t>(k));
    std::memcpy(aligned.GetData() + (k - opened.GetLength()), opened.GetData(),
                static_cast<std::size_t>(opened.GetLength()));
    ByteArray encoded;
    // The expected block is built from the digest and compared whole, so no padding has to be
    // parsed.
    return hash->encodePkcs1v15(digest, k, encoded, true, true) && encoded.Equals(aligned);
}

}  // namespace corelib
