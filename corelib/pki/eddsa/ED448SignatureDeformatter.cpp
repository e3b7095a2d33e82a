/*
 * Checks an Ed448 signature over the whole message, after refusing input that lacks a key or has
 * the wrong size.
 */
#include "corelib/pki/eddsa/ED448SignatureDeformatter.h"

#include "corelib/pki/eddsa/Ed448.h"
#include "corelib/pki/eddsa/Ed448Algorithm.h"

namespace corelib
{

bool ED448SignatureDeformatter::VerifyHash(const ByteArray& message, const ByteArray& signature) noexcept
{
    if (!m_key || signature.GetLength() != 114 || message.IsEmpty())
        return false;
    const auto* key = static_cast<const Ed448Algorithm*>(m_key.get());
    if (!key->HasKey())
        return false;
    // The arguments run signature, key, message here, unlike the Ed25519 call, which starts with
    // the message.
    return ed448VerifyDetached(signature.GetData(), key->GetKey(), message.GetData(),
                               static_cast<std::uint64_t>(message.GetLength()));
}

}  // namespace corelib
