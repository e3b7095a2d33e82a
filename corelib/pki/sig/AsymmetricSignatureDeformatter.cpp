/*
 * Binds a public key to the checker for its algorithm and feeds that checker finished digests. The
 * factory reads the key's kind, makes the matching deformatter and hands the key over through
 * SetKey. VerifySignature reduces a hash object to its type and value and leaves the decision to
 * the derived VerifyHash.
 */
#include "corelib/pki/sig/AsymmetricSignatureDeformatter.h"

#include <utility>

#include "corelib/pki/ecc/ECCSignatureDeformatter.h"
#include "corelib/pki/eddsa/ED25519SignatureDeformatter.h"
#include "corelib/pki/eddsa/ED448SignatureDeformatter.h"
#include "corelib/pki/mldsa/MLDSASignatureDeformatter.h"
#include "corelib/pki/rsa/RSAPKCS1SignatureDeformatter.h"

namespace corelib
{

void AsymmetricSignatureDeformatter::SetKey(CountedPtr<AsymmetricAlgorithm> key) noexcept
{
    // A mismatch is silent; HasKey tells whether the deformatter holds a key at all.
    if (key && key->GetAlgorithmKind() == m_kind)
        m_key = std::move(key);
}

bool AsymmetricSignatureDeformatter::VerifySignature(HashAlgorithm* hash, const ByteArray& signature) noexcept
{
    if (hash == nullptr)
        return false;
    // Set before VerifyHash, which may interpret the digest by this type. The setting remains for
    // later calls.
    SetHashAlgorithm(hash->hashType());
    ByteArray digest;
    if (!digest.Assign(static_cast<std::int64_t>(hash->hashSize()), hash->hashValue()))
        return false;
    return VerifyHash(digest, signature);
}

namespace
{

template <typename T>
CountedPtr<AsymmetricSignatureDeformatter> deformatterWith(CountedPtr<AsymmetricAlgorithm> key) noexcept
{
    CountedPtr<T> made = MakeCounted<T>();
    if (!made)
        return {};
    made->SetKey(std::move(key));
    return made;
}

}  // namespace

CountedPtr<AsymmetricSignatureDeformatter> createSignatureDeformatter(CountedPtr<AsymmetricAlgorithm> key) noexcept
{
    if (!key)
        return {};
    // The kind is read before the key is moved into the chosen case. None and unknown kinds give
    // an empty pointer.
    switch (key->GetAlgorithmKind())
    {
    case AlgorithmKind::RSA:
        return deformatterWith<RSAPKCS1SignatureDeformatter>(std::move(key));
    case AlgorithmKind::ECC:
        return deformatterWith<ECCSignatureDeformatter>(std::move(key));
    case AlgorithmKind::Ed25519:
        return deformatterWith<ED25519SignatureDeformatter>(std::move(key));
    case AlgorithmKind::Ed448:
        return deformatterWith<ED448SignatureDeformatter>(std::move(key));
    case AlgorithmKind::MLDSA:
        return deformatterWith<MLDSASignatureDeformatter>(std::move(key));
    default:
        return {};
    }
}

}  // namespace corelib
