#pragma once

#include <cstdint>

namespace corelib
{

// The public-key algorithm of a key; the same numbers as a certificate's key kind.
enum class AlgorithmKind : std::int32_t
{
    None = 0,
    RSA = 1,
    ECC = 2,
    Ed25519 = 3,
    Ed448 = 4,
    MLDSA = 5,
};

// Ed25519, Ed448 and ML-DSA hash what they sign themselves: their checks take the signed bytes, the others a
// digest of them.
constexpr bool signsMessageItself(AlgorithmKind kind) noexcept
{
    return kind == AlgorithmKind::Ed25519 || kind == AlgorithmKind::Ed448 || kind == AlgorithmKind::MLDSA;
}

// One public key of one algorithm. A key object gets its key once from its builder and is read-only
// afterwards, so it may be shared between threads.
class AsymmetricAlgorithm
{
public:
    AsymmetricAlgorithm() noexcept = default;
    AsymmetricAlgorithm(const AsymmetricAlgorithm&) = delete;
    AsymmetricAlgorithm& operator=(const AsymmetricAlgorithm&) = delete;
    virtual ~AsymmetricAlgorithm() = default;

    virtual std::int32_t GetKeySize() const noexcept { return m_keySize; }
    // Stores the size only when the algorithm takes it.
    virtual bool SetKeySize(std::int32_t size) noexcept;
    virtual bool IsLegalKeySize(std::int32_t size) const noexcept = 0;
    virtual AlgorithmKind GetAlgorithmKind() const noexcept = 0;

protected:
    std::int32_t m_keySize = 0;
};

}  // namespace corelib
