/*
 * Checks an Ed25519 signature over the whole message, after refusing input that lacks a key or has
 * the wrong size.
 */
#include "corelib/pki/eddsa/ED25519SignatureDeformatter.h"

#include "corelib/pki/eddsa/Ed25519.h"
#include "corelib/pki/eddsa/Ed25519Algorithm.h"

namespace corelib
{

bool ED25519SignatureDeformatter::VerifyHash(const ByteArray& message, const ByteArray& signature) noexcept
{
    if (!m_key || signature.GetLength() != 64 || message.IsEmpty())
        return false;
    const auto* key = static_cast<const Ed25519Algorithm*>(m_key.get());
    if (!key->HasKey())
        return false;
    // The verifier returns 0 for a match and -1 otherwise, hence the comparison.
    return ed25519VerifyDetached(message.GetData(), static_cast<std::uint64_t>(message.GetLength()), key->GetKey(),
                                 signature.GetData()) == 0;
}

}  // namespace corelib
