#pragma once

#include "corelib/pki/sig/AsymmetricSignatureDeformatter.h"

namespace corelib
{

// RSA checks of a digest: PKCS #1 v1.5, or RSASSA-PSS when PSS parameters are set.
class RSAPKCS1SignatureDeformatter : public AsymmetricSignatureDeformatter
{
public:
    RSAPKCS1SignatureDeformatter() noexcept : AsymmetricSignatureDeformatter(AlgorithmKind::RSA) {}

    // none means SHA-1, as old PKCS #1 signatures without a named digest do.
    void SetHashAlgorithm(HashAlgorithm::HashAlgorithmType type) noexcept override { m_hashType = type; }
    void SetPssParameters(CountedPtr<RsaPssParams> parameters) noexcept override;
    // PSS takes only the PSS hashes with MGF1 over the same hash.
    bool VerifyHash(const ByteArray& digest, const ByteArray& signature) noexcept override;

private:
    HashAlgorithm::HashAlgorithmType m_hashType = HashAlgorithm::none;
    CountedPtr<RsaPssParams> m_pss;
};

}  // namespace corelib
