#pragma once

#include "corelib/pki/sig/AsymmetricSignatureDeformatter.h"

namespace corelib
{

// Ed25519 checks; the data is the signed message itself. The hash type and PSS parameters do not apply.
class ED25519SignatureDeformatter : public AsymmetricSignatureDeformatter
{
public:
    ED25519SignatureDeformatter() noexcept : AsymmetricSignatureDeformatter(AlgorithmKind::Ed25519) {}

    void SetHashAlgorithm(HashAlgorithm::HashAlgorithmType) noexcept override {}
    void SetPssParameters(CountedPtr<RsaPssParams>) noexcept override {}
    // False without a key, for a signature that is not 64 bytes and for an empty message.
    bool VerifyHash(const ByteArray& message, const ByteArray& signature) noexcept override;
};

}  // namespace corelib
