#pragma once

#include <cstdint>

namespace corelib
{

// The message handling that MD5 and SHA-1 share around their compression: a partial block collects in the
// buffer and is compressed when it fills, whole blocks are compressed straight from the caller's data in one
// call, and the end is padded with 0x80, zeros up to 56 bytes into a block and the message length in bits in
// eight bytes (little-endian for MD5, big-endian for SHA-1).
class MessageBlocks64
{
public:
    // Compresses that many whole 64-byte blocks into the state, in order.
    using Compress = void (*)(std::uint32_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept;
    enum class LengthOrder
    {
        LittleEndian,
        BigEndian,
    };

    void reset() noexcept { m_length = 0; }
    void update(std::uint32_t* state, Compress compress, const void* data, std::uint64_t length) noexcept;
    // Compresses the padding; the state then holds the digest.
    void pad(std::uint32_t* state, Compress compress, LengthOrder order) noexcept;

private:
    // Every byte taken so far; the buffer holds the last m_length % 64 of them.
    std::uint64_t m_length = 0;
    std::uint8_t m_buffer[64] = {};
};

}  // namespace corelib
