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

constexpr int kRotations[25] = {0,  1,  62, 28, 27, 36, 44, 6,  55, 20, 3,  10, 43,
                                25, 39, 41, 45, 15, 21, 8,  18, 2,  61, 56, 14};

constexpr std::uint64_t laneRotl(std::uint64_t x, int n)
{
    return n == 0 ? x : (x << n) | (x >> (64 - n));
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
            const std::uint64_t d = c[(x + 4) % 5] ^ laneRotl(c[(x + 1) % 5], 1);
            for (int y = 0; y < 25; y += 5)
                a[x + y] ^= d;
        }
        std::uint64_t b[25];
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 5; ++y)
                b[y + 5 * ((2 * x + 3 * y) % 5)] = laneRotl(a[x + 5 * y], kRotations[x + 5 * y]);
        for (int y = 0; y < 25; y += 5)
            for (int x = 0; x < 5; ++x)
                a[x + y] = b[x + y] ^ (~b[(x + 1) % 5 + y] & b[(x + 2) % 5 + y]);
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
    for (std::uint64_t i = 0; i < length; ++i)
    {
        xorStateByte(context, context->position++, input[i]);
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
