#include "corelib/pki/x509/EcKeySignatureVerifier.h"

#include <new>

namespace corelib
{

EcKeySignatureVerifier::~EcKeySignatureVerifier()
{
    delete m_key;
}

bool EcKeySignatureVerifier::SetKey(std::uint32_t curve, const ByteArray& point) noexcept
{
    delete m_key;
    m_key = new (std::nothrow) ECCDSA(curve);
    if (m_key != nullptr && m_key->IsReady() && m_key->ImportPublicKey(point))
        return true;
    delete m_key;
    m_key = nullptr;
    return false;
}

bool EcKeySignatureVerifier::VerifyHash(const ByteArray& digest, const ByteArray& signature) noexcept
{
    return m_key != nullptr && !digest.IsEmpty() && m_key->VerifyDer(digest, signature) == ECCDSA::kValid;
}

}  // namespace corelib
