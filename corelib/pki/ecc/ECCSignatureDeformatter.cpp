/*
 * Passes a digest and its DER signature to the ECDSA key, after refusing missing input and
 * disallowed weak digests.
 */
#include "corelib/pki/ecc/ECCSignatureDeformatter.h"

#include "corelib/pki/ecc/ECCDSA.h"

namespace corelib
{

bool ECCSignatureDeformatter::VerifyHash(const ByteArray& digest, const ByteArray& signature) noexcept
{
    if (!m_key || digest.IsEmpty() || signature.IsEmpty())
        return false;
    if (!m_weakDigestsAllowed && (m_hashType == HashAlgorithm::MD2 || m_hashType == HashAlgorithm::MD5))
        return false;
    auto* key = static_cast<ECCDSA*>(m_key.get());
    // VerifyDer's failure codes are nonzero too, so compare with kValid.
    return key->VerifyDer(digest, signature) == ECCDSA::kValid;
}

}  // namespace corelib
