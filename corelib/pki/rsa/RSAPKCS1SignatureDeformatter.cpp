/*
 * Screens an RSA check before any arithmetic and picks its scheme: PKCS #1 v1.5 without PSS
 * parameters, PSS with them. The parameters stay set between calls, so going back to v1.5 takes a
 * call with an empty pointer.
 */
#include "corelib/pki/rsa/RSAPKCS1SignatureDeformatter.h"

#include <utility>

#include "corelib/pki/rsa/RSAImpl.h"

namespace corelib
{

void RSAPKCS1SignatureDeformatter::SetPssParameters(CountedPtr<RsaPssParams> parameters) noexcept
{
    m_pss = std::move(parameters);
}

bool RSAPKCS1SignatureDeformatter::VerifyHash(const ByteArray& digest, const ByteArray& signature) noexcept
{
    if (!m_key || digest.IsEmpty() || signature.IsEmpty())
        return false;
    // The cast holds because SetKey stores only keys whose kind is RSA here.
    auto* key = static_cast<RSAImpl*>(m_key.get());
    if (!key->HasKey() || !key->IsExponentPlausible())
        return false;
    const HashAlgorithm::HashAlgorithmType type = m_hashType == HashAlgorithm::none ? HashAlgorithm::SHA1 : m_hashType;
    // A digest of another length than the named hash produces is refused.
    if (static_cast<std::uint64_t>(digest.GetLength()) != hashSizeOf(type))
        return false;
    CountedPtr<HashAlgorithm> hash = createHashAlgorithm(type);
    if (!hash)
        return false;
    if (!m_pss)
        return rsaPkcs1v15Verify(key, hash.get(), digest, signature, m_weakDigestsAllowed);
    if (!isPssHashType(type) || m_pss->maskGeneration != RsaPssParams::kMgf1 || m_pss->mgf1Hash != type)
        return false;
    return rsaPssVerify(key, hash.get(), digest, signature, m_pss->saltLength);
}

}  // namespace corelib
