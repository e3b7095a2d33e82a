/*
 * Holds an MD2 context and its finished digest behind the common hash interface. The constructor
 * restarts, so updates may follow at once; hashValue points into the object and shows zeros until
 * the first finish.
 */
#pragma once

#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/hash/Md2.h"

namespace corelib
{

class HashAlgorithmMD2 final : public HashAlgorithm
{
public:
    HashAlgorithmMD2() noexcept { restart(); }
    void restart() noexcept override;
    void update(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept override;
    void finish(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept override;
    const std::uint8_t* hashValue() noexcept override { return m_digest; }
    std::uint64_t hashSize() const noexcept override { return 16; }
    HashAlgorithmType hashType() const noexcept override { return MD2; }

private:
    Md2Context m_context{};
    std::uint8_t m_digest[16] = {};
};

}  // namespace corelib
