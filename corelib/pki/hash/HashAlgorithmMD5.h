/*
 * Holds an MD5 context and its finished digest behind the common hash interface. The constructor
 * restarts, so updates may follow at once; m_digest has its own storage and is rewritten by
 * finish, not by restart.
 */
#pragma once

#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/hash/Md5Context.h"

namespace corelib
{

class HashAlgorithmMD5 final : public HashAlgorithm
{
public:
    HashAlgorithmMD5() noexcept { restart(); }
    void restart() noexcept override;
    void update(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept override;
    void finish(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept override;
    const std::uint8_t* hashValue() noexcept override { return m_digest; }
    std::uint64_t hashSize() const noexcept override { return 16; }
    HashAlgorithmType hashType() const noexcept override { return MD5; }

private:
    Md5Context m_context{};
    std::uint8_t m_digest[16] = {};
};

}  // namespace corelib
