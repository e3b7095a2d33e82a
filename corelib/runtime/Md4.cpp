/*
 * Computes MD4 over input held whole in memory. md4Digest runs md4Block over the full 64-byte
 * blocks, then over one or two padded ones, and writes the state out low byte first. The state
 * lives on the stack, so calls share nothing.
 */
#include "corelib/runtime/Md4.h"

#include <cstring>

namespace corelib
{

namespace
{

// Needs bits from 1 to 31, as in the shift tables; 0 would shift right by 32, which is undefined
// for a 32-bit value.
inline std::uint32_t md4Rotate(std::uint32_t value, int bits) noexcept
{
    return (value << bits) | (value >> (32 - bits));
}

void md4Block(std::uint32_t state[4], const std::uint8_t* block) noexcept
{
    std::uint32_t x[16];
    // Assembling the words from bytes makes the block's alignment and the host's byte order
    // irrelevant.
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<std::uint32_t>(block[i * 4]) | (static_cast<std::uint32_t>(block[i * 4 + 1]) << 8) |
               (static_cast<std::uint32_t>(block[i * 4 + 2]) << 16) |
               (static_cast<std::uint32_t>(block[i * 4 + 3]) << 24);
    std::uint32_t a = state[0];
    std::uint32_t b = state[1];
    std::uint32_t c = state[2];
    std::uint32_t d = state[3];
    const auto f = [](std::uint32_t x1, std::uint32_t y, std::uint32_t z) { return (x1 & y) | (~x1 & z); };
    const auto g = [](std::uint32_t x1, std::uint32_t y, std::uint32_t z) { return (x1 & y) | (x1 & z) | (y & z); };
    const auto h = [](std::uint32_t x1, std::uint32_t y, std::uint32_t z) { return x1 ^ y ^ z; };
    static constexpr int kRound1Shifts[4] = {3, 7, 11, 19};
    static constexpr int kRound2Shifts[4] = {3, 5, 9, 13};
    static constexpr int kRound3Shifts[4] = {3, 9, 11, 15};
    static constexpr int kRound2Order[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    static constexpr int kRound3Order[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    // Walking this order replaces moving values between registers: step 0 updates a from b, c and
    // d, step 1 updates d from a, b and c.
    std::uint32_t* registers[4] = {&a, &d, &c, &b};
    for (int i = 0; i < 16; ++i)
    {
        std::uint32_t& r = *registers[i % 4];
        const std::uint32_t r1 = *registers[(i + 3) % 4];
        const std::uint32_t r2 = *registers[(i + 2) % 4];
        const std::uint32_t r3 = *registers[(i + 1) % 4];
        r = md4Rotate(r + f(r1, r2, r3) + x[i], kRound1Shifts[i % 4]);
    }
    for (int i = 0; i < 16; ++i)
    {
        std::uint32_t& r = *registers[i % 4];
        const std::uint32_t r1 = *registers[(i + 3) % 4];
        const std::uint32_t r2 = *registers[(i + 2) % 4];
        const std::uint32_t r3 = *registers[(i + 1) % 4];
        r = md4Rotate(r + g(r1, r2, r3) + x[kRound2Order[i]] + 0x5A827999u, kRound2Shifts[i % 4]);
    }
    for (int i = 0; i < 16; ++i)
    {
        std::uint32_t& r = *registers[i % 4];
        const std::uint32_t r1 = *registers[(i + 3) % 4];
        const std::uint32_t r2 = *registers[(i + 2) % 4];
        const std::uint32_t r3 = *registers[(i + 1) % 4];
        r = md4Rotate(r + h(r1, r2, r3) + x[kRound3Order[i]] + 0x6ED9EBA1u, kRound3Shifts[i % 4]);
    }
    // Adding to the incoming state chains the blocks, so they must be processed in order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void md4Digest(const void* data, std::size_t length, std::uint8_t digest[16]) noexcept
{
    std::uint32_t state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t whole = length / 64;
    for (std::size_t i = 0; i < whole; ++i)
        md4Block(state, bytes + i * 64);
    std::uint8_t tail[128] = {};
    const std::size_t rest = length % 64;
    // Empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (rest > 0)
        std::memcpy(tail, bytes + whole * 64, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the eight length bytes need nine: a rest of 55 just fills one block, while
    // 56 takes a second.
    const std::size_t tailLength = rest < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(length) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailLength - 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    md4Block(state, tail);
    if (tailLength == 128)
        md4Block(state, tail + 64);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[i * 4 + j] = static_cast<std::uint8_t>(state[i] >> (8 * j));
}

}  // namespace corelib
