/*
 * Keeps one Keccak context, the variant number and a digest buffer large enough for SHA3-512. A
 * new object has variant 0 and a null m_update, so setVariant has to come before any update;
 * restart alone only starts again with the variant already stored.
 */
#pragma once

#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/hash/Sha3.h"

namespace corelib
{

// SHA3-224 to SHA3-512 as variants 1 to 4; outside them the object hashes nothing.
class HashAlgorithmSHA3 final : public HashAlgorithm
{
public:
    HashAlgorithmSHA3() noexcept = default;
    void setVariant(std::int32_t variant) noexcept;
    void restart() noexcept override;
    void update(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept override;
    void finish(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept override;
    const std::uint8_t* hashValue() noexcept override { return m_digest; }
    std::uint64_t hashSize() const noexcept override;
    HashAlgorithmType hashType() const noexcept override { return m_type; }

private:
    KeccakContext m_context{};
    std::uint8_t m_digest[64] = {};
    int (*m_update)(KeccakContext*, const void*, std::uint64_t) noexcept = nullptr;
    HashAlgorithmType m_type = none;
    std::int32_t m_variant = 0;
};

}  // namespace corelib
