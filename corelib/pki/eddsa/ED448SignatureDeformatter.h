#pragma once

#include "corelib/pki/sig/AsymmetricSignatureDeformatter.h"

namespace corelib
{

// Ed448 checks; the data is the signed message itself. The hash type and PSS parameters do not apply.
class ED448SignatureDeformatter : public AsymmetricSignatureDeformatter
{
public:
    ED448SignatureDeformatter() noexcept : AsymmetricSignatureDeformatter(AlgorithmKind::Ed448) {}

    void SetHashAlgorithm(HashAlgorithm::HashAlgorithmType) noexcept override {}
    void SetPssParameters(CountedPtr<RsaPssParams>) noexcept override {}
    // False without a key, for a signature that is not 114 bytes and for an empty message.
    bool VerifyHash(const ByteArray& message, const ByteArray& signature) noexcept override;
};

}  // namespace corelib
