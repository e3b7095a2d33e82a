#pragma once

#include <cstdint>

#include "corelib/pki/hash/MessageBlocks64.h"

namespace corelib
{

// MD5 (RFC 1321), kept for reading old signatures and catalogs.
class Md5Context
{
public:
    void init() noexcept;
    void update(const void* data, std::uint64_t length) noexcept;
    // Writes the 16-byte digest; false for a null output or a capacity below 16.
    bool finish(std::uint8_t* output, std::uint64_t capacity) noexcept;

private:
    std::uint32_t m_state[4] = {};
    MessageBlocks64 m_blocks;
};

}  // namespace corelib
