#include "corelib/pki/hash/Sha3.h"

#include <cstring>

namespace corelib
{

namespace
{

constexpr std::uint64_t kRoundConstants[24] = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808A, 0x8000000080008000, 0x000000000000808B,
    0x0000000080000001, 0x8000000080008081, 0x8000000000008009, 0x000000000000008A, 0x0000000000000088,
    0x0000000080008009, 0x000000008000000A, 0x000000008000808B, 0x800000000000008B, 0x8000000000008089,
    0x8000000000008003, 0x8000000000008002, 0x8000000000000080, 0x000000000000800A, 0x800000008000000A,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008};

// Rho and pi as one walk: lane kPiLanes[i] moves to where lane kPiLanes[i+1] was, rotated by
// kRhoOffsets[i] (FIPS 202, 3.2.2 and 3.2.3 taken together, starting from lane (1, 0)).
constexpr int kPiLanes[24] = {10, 7, 11, 17, 18, 3, 5, 16, 8, 21, 24, 4, 15, 23, 19, 13, 12, 2, 20, 14, 22, 9, 6, 1};
constexpr int kRhoOffsets[24] = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 2,  14,
                                 27, 41, 56, 8,  25, 43, 62, 18, 39, 61, 20, 44};

constexpr std::uint64_t laneRotl(std::uint64_t x, int n)
{
    return (x << n) | (x >> ((64 - n) & 63));
}

void keccakF(std::uint64_t* a) noexcept
{
    for (const std::uint64_t constant : kRoundConstants)
    {
        std::uint64_t c[5];
        for (int x = 0; x < 5; ++x)
            c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
        for (int x = 0; x < 5; ++x)
        {
            const std::uint64_t d = c[x == 0 ? 4 : x - 1] ^ laneRotl(c[x == 4 ? 0 : x + 1], 1);
            a[x] ^= d;
            a[x + 5] ^= d;
            a[x + 10] ^= d;
            a[x + 15] ^= d;
            a[x + 20] ^= d;
        }
        std::uint64_t moving = a[1];
        for (int i = 0; i < 24; ++i)
        {
            const int lane = kPiLanes[i];
            const std::uint64_t next = a[lane];
            a[lane] = laneRotl(moving, kRhoOffsets[i]);
            moving = next;
        }
        for (int y = 0; y < 25; y += 5)
        {
            const std::uint64_t b0 = a[y], b1 = a[y + 1], b2 = a[y + 2], b3 = a[y + 3], b4 = a[y + 4];
            a[y] = b0 ^ (~b1 & b2);
            a[y + 1] = b1 ^ (~b2 & b3);
            a[y + 2] = b2 ^ (~b3 & b4);
            a[y + 3] = b3 ^ (~b4 & b0);
            a[y + 4] = b4 ^ (~b0 & b1);
        }
        a[0] ^= constant;
    }
}

std::uint8_t stateByte(const KeccakContext* context, std::uint32_t index) noexcept
{
    return static_cast<std::uint8_t>(context->lanes[index / 8] >> (8 * (index % 8)));
}

void xorStateByte(KeccakContext* context, std::uint32_t index, std::uint8_t value) noexcept
{
    context->lanes[index / 8] ^= std::uint64_t{value} << (8 * (index % 8));
}

int initSponge(KeccakContext* context, std::uint32_t rate, std::uint8_t suffix) noexcept
{
    if (context == nullptr)
        return 1;
    std::memset(context->lanes, 0, sizeof context->lanes);
    context->rate = rate;
    context->position = 0;
    context->suffix = suffix;
    context->squeezing = 0;
    return 0;
}

void squeeze(KeccakContext* context, std::uint8_t* output, std::uint64_t length) noexcept
{
    if (context->squeezing == 0)
    {
        xorStateByte(context, context->position, context->suffix);
        xorStateByte(context, context->rate - 1, 0x80);
        keccakF(context->lanes);
        context->position = 0;
        context->squeezing = 1;
    }
    for (std::uint64_t i = 0; i < length; ++i)
    {
        if (context->position == context->rate)
        {
            keccakF(context->lanes);
            context->position = 0;
        }
        output[i] = stateByte(context, context->position++);
    }
}

int finalFixed(KeccakContext* context, std::uint8_t* output, std::uint64_t capacity, std::uint64_t digest) noexcept
{
    if (context == nullptr || output == nullptr)
        return 1;
    if (capacity < digest)
        return 2;
    squeeze(context, output, digest);
    initSponge(context, context->rate, context->suffix);
    return 0;
}

}  // namespace

int sha3_224Init(KeccakContext* context) noexcept
{
    return initSponge(context, 144, 0x06);
}
int sha3_256Init(KeccakContext* context) noexcept
{
    return initSponge(context, 136, 0x06);
}
int sha3_384Init(KeccakContext* context) noexcept
{
    return initSponge(context, 104, 0x06);
}
int sha3_512Init(KeccakContext* context) noexcept
{
    return initSponge(context, 72, 0x06);
}
int shake128Init(KeccakContext* context) noexcept
{
    return initSponge(context, 168, 0x1F);
}
int shake256Init(KeccakContext* context) noexcept
{
    return initSponge(context, 136, 0x1F);
}

int sha3Update(KeccakContext* context, const void* data, std::uint64_t length) noexcept
{
    if (context == nullptr || (data == nullptr && length != 0))
        return 1;
    if (context->squeezing != 0)
        initSponge(context, context->rate, context->suffix);
    const auto* input = static_cast<const std::uint8_t*>(data);
    std::uint64_t i = 0;
    while (i < length)
    {
        // Whole lanes at a time while the position is lane-aligned; bytes otherwise. Same result.
        if (context->position % 8 == 0 && length - i >= 8)
        {
            std::uint64_t lane = 0;
            for (int b = 7; b >= 0; --b)
                lane = (lane << 8) | input[i + static_cast<std::uint64_t>(b)];
            context->lanes[context->position / 8] ^= lane;
            context->position += 8;
            i += 8;
        }
        else
        {
            xorStateByte(context, context->position++, input[i]);
            ++i;
        }
        if (context->position == context->rate)
        {
            keccakF(context->lanes);
            context->position = 0;
        }
    }
    return 0;
}

int sha3_224Final(KeccakContext* context, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    return finalFixed(context, output, capacity, 28);
}

int sha3_256Final(KeccakContext* context, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    return finalFixed(context, output, capacity, 32);
}

int sha3_384Final(KeccakContext* context, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    return finalFixed(context, output, capacity, 48);
}

int sha3_512Final(KeccakContext* context, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    return finalFixed(context, output, capacity, 64);
}

int shakeSqueeze(KeccakContext* context, std::uint8_t* output, std::uint64_t length) noexcept
{
    if (context == nullptr || output == nullptr)
        return 1;
    if (length == 0)
        return 2;
    squeeze(context, output, length);
    return 0;
}

}  // namespace corelib
