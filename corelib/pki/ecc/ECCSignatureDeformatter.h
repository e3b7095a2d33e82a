#pragma once

#include "corelib/pki/sig/AsymmetricSignatureDeformatter.h"

namespace corelib
{

// ECDSA checks of a digest; the signature is the DER sequence of r and s.
class ECCSignatureDeformatter : public AsymmetricSignatureDeformatter
{
public:
    ECCSignatureDeformatter() noexcept : AsymmetricSignatureDeformatter(AlgorithmKind::ECC) {}

    void SetHashAlgorithm(HashAlgorithm::HashAlgorithmType type) noexcept override { m_hashType = type; }
    void SetPssParameters(CountedPtr<RsaPssParams>) noexcept override {}
    bool VerifyHash(const ByteArray& digest, const ByteArray& signature) noexcept override;

private:
    HashAlgorithm::HashAlgorithmType m_hashType = HashAlgorithm::none;
};

}  // namespace corelib
