#include "corelib/pki/hash/Sha1Context.h"

namespace corelib
{

namespace
{

constexpr std::uint32_t sha1Rotl(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

void sha1Block(std::uint32_t* state, const std::uint8_t* block) noexcept
{
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
               (std::uint32_t{block[4 * i + 2]} << 8) | block[4 * i + 3];
    for (int i = 16; i < 80; ++i)
        w[i] = sha1Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i)
    {
        std::uint32_t f = 0;
        std::uint32_t k = 0;
        if (i < 20)
        {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        }
        else if (i < 40)
        {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        }
        else if (i < 60)
        {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        }
        else
        {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const std::uint32_t next = sha1Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = sha1Rotl(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace

void Sha1Context::init() noexcept
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xEFCDAB89;
    m_state[2] = 0x98BADCFE;
    m_state[3] = 0x10325476;
    m_state[4] = 0xC3D2E1F0;
    m_blocks.reset();
}

void Sha1Context::update(const void* data, std::uint64_t length) noexcept
{
    m_blocks.update(m_state, sha1Block, data, length);
}

void Sha1Context::finish() noexcept
{
    m_blocks.pad(m_state, sha1Block, MessageBlocks64::LengthOrder::BigEndian);
}

const std::uint8_t* Sha1Context::digest() noexcept
{
    for (int i = 0; i < 20; ++i)
        m_digest[i] = static_cast<std::uint8_t>(m_state[i / 4] >> (24 - 8 * (i % 4)));
    return m_digest;
}

}  // namespace corelib
