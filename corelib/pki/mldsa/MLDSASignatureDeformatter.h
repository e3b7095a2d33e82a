#pragma once

#include <cstdint>

#include "corelib/pki/mldsa/MlDsaParams.h"
#include "corelib/pki/sig/AsymmetricSignatureDeformatter.h"

namespace corelib
{

// ML-DSA checks; the data is the signed message itself (or mu, when the options say so). Always made with
// the default options: pure ML-DSA, empty context.
class MLDSASignatureDeformatter : public AsymmetricSignatureDeformatter
{
public:
    MLDSASignatureDeformatter() noexcept : AsymmetricSignatureDeformatter(AlgorithmKind::MLDSA) {}

    // Kept, though the check does not use it: ML-DSA hashes internally.
    void SetHashAlgorithm(HashAlgorithm::HashAlgorithmType type) noexcept override { m_hashType = type; }
    void SetPssParameters(CountedPtr<RsaPssParams>) noexcept override {}
    bool VerifyHash(const ByteArray& message, const ByteArray& signature) noexcept override;

    HashAlgorithm::HashAlgorithmType GetHashType() const noexcept { return m_hashType; }
    MlDsaParams& GetParams() noexcept { return m_params; }

private:
    HashAlgorithm::HashAlgorithmType m_hashType = HashAlgorithm::none;
    MlDsaParams m_params;
};

}  // namespace corelib
