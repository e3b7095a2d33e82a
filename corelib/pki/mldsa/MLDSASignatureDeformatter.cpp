/*
 * Passes a signature check on to the ML-DSA key with the stored options; without a key the check
 * fails.
 */
#include "corelib/pki/mldsa/MLDSASignatureDeformatter.h"

#include "corelib/pki/mldsa/MLDSAAlgorithm.h"

namespace corelib
{

bool MLDSASignatureDeformatter::VerifyHash(const ByteArray& message, const ByteArray& signature) noexcept
{
    if (!m_key)
        return false;
    return static_cast<const MLDSAAlgorithm*>(m_key.get())->Verify(message, signature, m_params);
}

}  // namespace corelib
