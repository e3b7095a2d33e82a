/*
 * Runs the four SHA-3 sizes through one class and one Keccak context. setVariant stores the number
 * and restarts, which starts the context with the table's init routine; update and finish then
 * work on that context. With a variant outside 1 to 4, updates and finish do nothing.
 */
#include "corelib/pki/hash/HashAlgorithmSHA3.h"

namespace corelib
{

namespace
{

struct Sha3Variant
{
    int (*init)(KeccakContext*) noexcept;
    int (*final)(KeccakContext*, std::uint8_t*, std::uint64_t) noexcept;
    HashAlgorithm::HashAlgorithmType type;
    std::uint64_t size;
};

// Indexed by variant less 1, so variant 2 gives SHA3-256 with 32 bytes.
constexpr Sha3Variant kSha3Variants[4] = {
    {sha3_224Init, sha3_224Final, HashAlgorithm::SHA3_224, 28},
    {sha3_256Init, sha3_256Final, HashAlgorithm::SHA3_256, 32},
    {sha3_384Init, sha3_384Final, HashAlgorithm::SHA3_384, 48},
    {sha3_512Init, sha3_512Final, HashAlgorithm::SHA3_512, 64},
};

const Sha3Variant* sha3VariantOf(std::int32_t variant) noexcept
{
    return variant >= 1 && variant <= 4 ? &kSha3Variants[variant - 1] : nullptr;
}

}  // namespace

void HashAlgorithmSHA3::setVariant(std::int32_t variant) noexcept
{
    m_variant = variant;
    restart();
}

void HashAlgorithmSHA3::restart() noexcept
{
    const Sha3Variant* variant = sha3VariantOf(m_variant);
    if (variant == nullptr)
    {
        m_update = nullptr;
        m_type = none;
        return;
    }
    variant->init(&m_context);
    // One update routine serves all four sizes, as it works from what init put in the context.
    // Being non-null, the pointer also marks the object as started.
    m_update = sha3Update;
    m_type = variant->type;
}

void HashAlgorithmSHA3::update(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept
{
    if (m_update != nullptr && data != nullptr)
        m_update(&m_context, data + offset, count);
}

void HashAlgorithmSHA3::finish(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept
{
    const Sha3Variant* variant = sha3VariantOf(m_variant);
    // Leaves m_digest as it was; hashSize is 0 for such a variant.
    if (m_update == nullptr || variant == nullptr)
        return;
    if (count != 0 && data != nullptr)
        m_update(&m_context, data + offset, count);
    variant->final(&m_context, m_digest, sizeof m_digest);
}

std::uint64_t HashAlgorithmSHA3::hashSize() const noexcept
{
    const Sha3Variant* variant = sha3VariantOf(m_variant);
    return variant == nullptr ? 0 : variant->size;
}

}  // namespace corelib
