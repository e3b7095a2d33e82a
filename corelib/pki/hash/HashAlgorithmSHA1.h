/*
 * Puts a Sha1Context behind the common hash interface. Unlike classes with a digest array of their
 * own, it has hashValue return the context's digest, so that pointer depends on the context's
 * state and lifetime.
 */
#pragma once

#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/hash/Sha1Context.h"

namespace corelib
{

class HashAlgorithmSHA1 final : public HashAlgorithm
{
public:
    HashAlgorithmSHA1() noexcept { restart(); }
    void restart() noexcept override;
    void update(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept override;
    void finish(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept override;
    const std::uint8_t* hashValue() noexcept override { return m_context.digest(); }
    std::uint64_t hashSize() const noexcept override { return 20; }
    HashAlgorithmType hashType() const noexcept override { return SHA1; }

private:
    Sha1Context m_context;
};

}  // namespace corelib
