/*
 * Computes MD5 with the 64 steps unrolled at compile time. init sets the four state words and
 * empties the block buffer; update hands bytes to m_blocks together with md5Blocks, which runs the
 * steps over 64-byte blocks. finish pads through the same buffer and writes the state out as 16
 * bytes. Padding changes the state, so init has to come before the next message.
 */
#include "corelib/pki/hash/Md5Context.h"

#include <cstring>
#include <utility>

namespace corelib
{

namespace
{

// One constant per step: the integer part of 2^32 times |sin(I + 1)|, with the angle in radians.
constexpr std::uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Four rotations per round, used in turn: step 21 is in round 1, column 1, and rotates by 9.
constexpr int kMd5Shifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

[[gnu::always_inline]] inline std::uint32_t md5RotateLeft(std::uint32_t x, int n) noexcept
{
    // n must be 1 to 31, since a shift by 32 is undefined; the table holds 4 to 23.
    return (x << n) | (x >> (32 - n));
}

// Step I of the 64, with its function, message word, constant and rotation fixed at compile time.
template <int I>
[[gnu::always_inline]] inline void md5Step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                           const std::uint32_t* m) noexcept
{
    constexpr int kRound = I / 16;
    std::uint32_t f = 0;
    int g = 0;
    if constexpr (kRound == 0)
    {
        // Takes the bits of c where b is 1 and of d where b is 0, with one operation fewer than
        // the usual and/or form.
        f = d ^ (b & (c ^ d));
        g = I;
    }
    else if constexpr (kRound == 1)
    {
        f = c ^ (d & (b ^ c));
        // Each round reads all 16 words once in its own order: step 16 takes word 1 and step 17
        // word 6.
        g = (5 * I + 1) % 16;
    }
    else if constexpr (kRound == 2)
    {
        f = b ^ c ^ d;
        g = (3 * I + 5) % 16;
    }
    else
    {
        f = c ^ (b | ~d);
        g = (7 * I) % 16;
    }
    a = b + md5RotateLeft(a + f + kMd5Sines[I] + m[g], kMd5Shifts[kRound * 4 + I % 4]);
}

// Four steps bring the four words back to their places, so the variables never move.
template <int I>
[[gnu::always_inline]] inline void md5FourSteps(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                                                const std::uint32_t* m) noexcept
{
    md5Step<I>(a, b, c, d, m);
    // The step result goes into d and the other words shift roles, which replaces moving four
    // variables after each step.
    md5Step<I + 1>(d, a, b, c, m);
    md5Step<I + 2>(c, d, a, b, m);
    md5Step<I + 3>(b, c, d, a, m);
}

// Group runs from 0 to 15, giving first steps 0, 4 and so on to 60. The comma fold keeps them in
// that order, which the chained words need.
template <std::size_t... Group>
[[gnu::always_inline]] inline void md5AllSteps(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                                               const std::uint32_t* m, std::index_sequence<Group...>) noexcept
{
    (md5FourSteps<static_cast<int>(4 * Group)>(a, b, c, d, m), ...);
}

void md5Blocks(std::uint32_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept
{
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks > 0; --blocks, data += 64)
    {
        std::uint32_t m[16];
        // Words are built byte by byte as little-endian, so neither the host's byte order nor the
        // alignment of data matters: 01 02 03 04 becomes 0x04030201.
        for (int i = 0; i < 16; ++i)
            m[i] = data[4 * i] | (std::uint32_t{data[4 * i + 1]} << 8) | (std::uint32_t{data[4 * i + 2]} << 16) |
                   (std::uint32_t{data[4 * i + 3]} << 24);
        // The words from before the block are added back after its 64 steps, as MD5 requires.
        const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        md5AllSteps(a, b, c, d, m, std::make_index_sequence<16>{});
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

}  // namespace

void Md5Context::init() noexcept
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_blocks.reset();
}

void Md5Context::update(const void* data, std::uint64_t length) noexcept
{
    m_blocks.update(m_state, md5Blocks, data, length);
}

bool Md5Context::finish(std::uint8_t* output, std::uint64_t capacity) noexcept
{
    // Tested before padding, so a refused call leaves the running hash unchanged.
    if (output == nullptr || capacity < 16)
        return false;
    // MD5 stores the message length little-endian.
    m_blocks.pad(m_state, md5Blocks, MessageBlocks64::LengthOrder::LittleEndian);
    // Low byte of each word first: 0x67452301 would be written as 01 23 45 67.
    for (int i = 0; i < 16; ++i)
        output[i] = static_cast<std::uint8_t>(m_state[i / 4] >> (8 * (i % 4)));
    return true;
}

}  // namespace corelib
