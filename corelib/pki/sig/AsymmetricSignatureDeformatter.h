#pragma once

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/hash/RsaPssParams.h"
#include "corelib/pki/sig/AsymmetricAlgorithm.h"

namespace corelib
{

// Checks signatures with one public key. Use: make the deformatter for the key's kind
// (createSignatureDeformatter), then before each check SetHashAlgorithm with the hash the signature's
// algorithm identifier names and, for RSASSA-PSS, SetPssParameters; then VerifyHash or VerifySignature.
//
// What VerifyHash takes as data depends on the kind: the digest of the signed bytes for RSA and ECDSA, the
// signed bytes themselves for Ed25519, Ed448 and ML-DSA (those hash internally).
//
// A deformatter is used by one thread at a time (the setters write into it); the key may be shared. Every
// refusal is a false result: no key, a key of another kind, a signature of the wrong length, an empty
// message, a weak digest, a failed equation.
class AsymmetricSignatureDeformatter
{
public:
    AsymmetricSignatureDeformatter(const AsymmetricSignatureDeformatter&) = delete;
    AsymmetricSignatureDeformatter& operator=(const AsymmetricSignatureDeformatter&) = delete;
    virtual ~AsymmetricSignatureDeformatter() = default;

    virtual void SetHashAlgorithm(HashAlgorithm::HashAlgorithmType type) noexcept = 0;
    // Empty parameters mean PKCS #1 v1.5 for RSA; the other kinds drop them.
    virtual void SetPssParameters(CountedPtr<RsaPssParams> parameters) noexcept = 0;
    // Takes the key only when it is of this deformatter's kind; otherwise keeps what it had.
    virtual void SetKey(CountedPtr<AsymmetricAlgorithm> key) noexcept;
    // The finished digest of the hash object, with its hash type set first.
    virtual bool VerifySignature(HashAlgorithm* hash, const ByteArray& signature) noexcept;
    virtual bool VerifyHash(const ByteArray& data, const ByteArray& signature) noexcept = 0;

    AlgorithmKind GetKind() const noexcept { return m_kind; }
    bool HasKey() const noexcept { return static_cast<bool>(m_key); }

    // MD2 and MD5 digests are refused: their collisions can be made at will. A chain builder switches them
    // on only for the self-signature of a built-in anchor, whose trust does not rest on that signature, and
    // flags the result; switch them off again before the next check.
    void SetWeakDigestsAllowed(bool allowed) noexcept { m_weakDigestsAllowed = allowed; }
    bool AreWeakDigestsAllowed() const noexcept { return m_weakDigestsAllowed; }

protected:
    explicit AsymmetricSignatureDeformatter(AlgorithmKind kind) noexcept : m_kind(kind) {}

    CountedPtr<AsymmetricAlgorithm> m_key;
    bool m_weakDigestsAllowed = false;

private:
    AlgorithmKind m_kind;
};

// A deformatter of the key's kind holding the key; empty for an empty key or on allocation failure.
CountedPtr<AsymmetricSignatureDeformatter> createSignatureDeformatter(CountedPtr<AsymmetricAlgorithm> key) noexcept;

}  // namespace corelib
