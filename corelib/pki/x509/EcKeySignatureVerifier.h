#pragma once

#include "corelib/pki/ecc/ECCDSA.h"
#include "corelib/pki/x509/IKeySignatureVerifier.h"

namespace corelib
{

// ECDSA signatures (the DER pair r, s) over a digest, on one of the named curves.
class EcKeySignatureVerifier : public IKeySignatureVerifier
{
public:
    EcKeySignatureVerifier() noexcept = default;
    EcKeySignatureVerifier(const EcKeySignatureVerifier&) = delete;
    EcKeySignatureVerifier& operator=(const EcKeySignatureVerifier&) = delete;
    ~EcKeySignatureVerifier() override;

    // False for an unknown curve or a point the curve refuses.
    bool SetKey(std::uint32_t curve, const ByteArray& point) noexcept;

    void SetHashAlgorithm(HashAlgorithm::HashAlgorithmType type) noexcept override { m_hashType = type; }
    void SetPssParameters(const CountedPtr<RsaPssParams>&) noexcept override {}
    bool VerifyHash(const ByteArray& digest, const ByteArray& signature) noexcept override;

private:
    ECCDSA* m_key = nullptr;
    HashAlgorithm::HashAlgorithmType m_hashType = HashAlgorithm::none;
};

}  // namespace corelib
