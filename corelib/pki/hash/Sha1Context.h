#pragma once

#include <cstdint>

#include "corelib/pki/hash/MessageBlocks64.h"

namespace corelib
{

// SHA-1 (FIPS 180-4), still accepted in signatures.
class Sha1Context
{
public:
    void init() noexcept;
    void update(const void* data, std::uint64_t length) noexcept;
    // Completes the digest; digest() then gives its 20 bytes.
    void finish() noexcept;
    // Writes the five state words big-endian into the digest bytes and returns them.
    const std::uint8_t* digest() noexcept;

private:
    std::uint32_t m_state[5] = {};
    MessageBlocks64 m_blocks;
    std::uint8_t m_digest[20] = {};
};

}  // namespace corelib
