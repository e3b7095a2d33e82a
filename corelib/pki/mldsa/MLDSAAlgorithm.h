#pragma once

#include <cstdint>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/mldsa/MlDsaParams.h"
#include "corelib/pki/sig/AsymmetricAlgorithm.h"

namespace corelib
{

// An ML-DSA public key of one parameter set, kept expanded (rho, t1, tr). Only verification exists.
// Read-only after ImportKey: checks on one key may run on several threads at once.
class MLDSAAlgorithm : public AsymmetricAlgorithm
{
public:
    static constexpr std::uint32_t kMlDsa44 = 0;
    static constexpr std::uint32_t kMlDsa65 = 1;
    static constexpr std::uint32_t kMlDsa87 = 2;

    MLDSAAlgorithm() noexcept = default;
    ~MLDSAAlgorithm() override;

    // The set must be chosen before ImportKey; a number other than 0, 1, 2 makes every import fail.
    void SetParameterSet(std::uint32_t parameterSet) noexcept { m_parameterSet = parameterSet; }
    std::uint32_t GetParameterSet() const noexcept { return m_parameterSet; }
    // The encoded public key length of the set: 1312, 1952 or 2592 bytes.
    bool IsLegalKeySize(std::int32_t size) const noexcept override;
    AlgorithmKind GetAlgorithmKind() const noexcept override { return AlgorithmKind::MLDSA; }

    // Drops any earlier key, then expands the encoded key; false for a length other than the set's.
    bool ImportKey(const ByteArray& encodedKey) noexcept;
    bool HasKey() const noexcept { return m_expanded != nullptr && m_keySize != 0; }
    // FIPS 204 verification of a signature over the message as the options form mu.
    bool Verify(const ByteArray& message, const ByteArray& signature, const MlDsaParams& options) const noexcept;

private:
    void release() noexcept;

    std::uint32_t m_parameterSet = kMlDsa44;
    void* m_expanded = nullptr;
};

// A key object of the set without a key; empty on allocation failure or for an unknown set.
CountedPtr<MLDSAAlgorithm> createMlDsaAlgorithm(std::uint32_t parameterSet) noexcept;

}  // namespace corelib
