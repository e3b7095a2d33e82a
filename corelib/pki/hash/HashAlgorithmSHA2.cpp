/*
 * Runs five SHA-2 variants through one class, driven by a table of init and final routines.
 * setVariant stores the number and restarts; restart picks the context and the update routine that
 * update and finish then use. Until a variant from 1 to 5 is set, m_update is null, updates are
 * dropped and the size is 0.
 */
#include "corelib/pki/hash/HashAlgorithmSHA2.h"

namespace corelib
{

namespace
{

// One pair of routines is set and the other null; restart and finish choose the context by testing
// for null.
struct Sha2Variant
{
    int (*init256)(Sha256Context*) noexcept;
    int (*final256)(Sha256Context*, std::uint8_t*, std::uint64_t) noexcept;
    int (*init512)(Sha512Context*) noexcept;
    int (*final512)(Sha512Context*, std::uint8_t*, std::uint64_t) noexcept;
    HashAlgorithm::HashAlgorithmType type;
    std::uint64_t size;
};

// Row order is the variant number less 1, so variant 3 is SHA-384. SHA-224 and SHA-256 differ only
// in init and final and share update256; the last three share update512.
constexpr Sha2Variant kSha2Variants[5] = {
    {sha224Init, sha224Final, nullptr, nullptr, HashAlgorithm::SHA224, 28},
    {sha256Init, sha256Final, nullptr, nullptr, HashAlgorithm::SHA256, 32},
    {nullptr, nullptr, sha384Init, sha384Final, HashAlgorithm::SHA384, 48},
    {nullptr, nullptr, sha512Init, sha512Final, HashAlgorithm::SHA512, 64},
    {nullptr, nullptr, sha512_256Init, sha512_256Final, HashAlgorithm::SHA512_256, 32},
};

const Sha2Variant* sha2VariantOf(std::int32_t variant) noexcept
{
    return variant >= 1 && variant <= 5 ? &kSha2Variants[variant - 1] : nullptr;
}

}  // namespace

// Restarting drops whatever was hashed under the earlier variant.
void HashAlgorithmSHA2::setVariant(std::int32_t variant) noexcept
{
    m_variant = variant;
    restart();
}

void HashAlgorithmSHA2::restart() noexcept
{
    const Sha2Variant* variant = sha2VariantOf(m_variant);
    if (variant == nullptr)
    {
        // Clears the routine of an earlier variant too, so later updates cannot run on its
        // context.
        m_update = nullptr;
        m_type = none;
        return;
    }
    m_type = variant->type;
    if (variant->init256 != nullptr)
    {
        variant->init256(&m_context256);
        m_update = update256;
    }
    else
    {
        variant->init512(&m_context512);
        m_update = update512;
    }
}

void HashAlgorithmSHA2::update256(HashAlgorithmSHA2& self, const std::uint8_t* data, std::uint64_t count) noexcept
{
    sha256Update(&self.m_context256, data, count);
}

void HashAlgorithmSHA2::update512(HashAlgorithmSHA2& self, const std::uint8_t* data, std::uint64_t count) noexcept
{
    sha512Update(&self.m_context512, data, count);
}

void HashAlgorithmSHA2::update(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept
{
    if (m_update != nullptr && data != nullptr)
        m_update(*this, data + offset, count);
}

void HashAlgorithmSHA2::finish(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept
{
    const Sha2Variant* variant = sha2VariantOf(m_variant);
    // m_digest keeps its former bytes here; hashSize 0 tells that none of them count.
    if (m_update == nullptr || variant == nullptr)
        return;
    if (count != 0 && data != nullptr)
        m_update(*this, data + offset, count);
    // The whole 64-byte buffer is offered as capacity; hashSize says how many bytes belong to the
    // digest, such as 28 for SHA-224.
    if (variant->final256 != nullptr)
        variant->final256(&m_context256, m_digest, sizeof m_digest);
    else
        variant->final512(&m_context512, m_digest, sizeof m_digest);
}

std::uint64_t HashAlgorithmSHA2::hashSize() const noexcept
{
    const Sha2Variant* variant = sha2VariantOf(m_variant);
    return variant == nullptr ? 0 : variant->size;
}

}  // namespace corelib
