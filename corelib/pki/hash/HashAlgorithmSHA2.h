#pragma once

#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/hash/Sha2.h"

namespace corelib
{

// SHA-224, SHA-256, SHA-384, SHA-512 and SHA-512/256 as variants 1 to 5. The update routine is chosen at
// restart, so that runs of bytes do not switch on the variant; outside 1 to 5 the object hashes nothing.
class HashAlgorithmSHA2 final : public HashAlgorithm
{
public:
    HashAlgorithmSHA2() noexcept = default;
    void setVariant(std::int32_t variant) noexcept;
    void restart() noexcept override;
    void update(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept override;
    void finish(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept override;
    const std::uint8_t* hashValue() noexcept override { return m_digest; }
    std::uint64_t hashSize() const noexcept override;
    HashAlgorithmType hashType() const noexcept override { return m_type; }

private:
    using UpdateRoutine = void (*)(HashAlgorithmSHA2&, const std::uint8_t*, std::uint64_t) noexcept;
    static void update256(HashAlgorithmSHA2& self, const std::uint8_t* data, std::uint64_t count) noexcept;
    static void update512(HashAlgorithmSHA2& self, const std::uint8_t* data, std::uint64_t count) noexcept;

    UpdateRoutine m_update = nullptr;
    HashAlgorithmType m_type = none;
    Sha256Context m_context256{};
    Sha512Context m_context512{};
    std::int32_t m_variant = 0;
    std::uint8_t m_digest[64] = {};
};

}  // namespace corelib
