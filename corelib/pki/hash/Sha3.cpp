/*
 * Computes the SHA-3 digests and the SHAKE output streams with one Keccak sponge. An init function
 * fixes the rate and the padding suffix in the context, sha3Update XORs input into the first rate
 * bytes of the state and permutes whenever they are full, and the first squeeze pads the message
 * and turns the context to output. The fixed-length finals then reset the context for another
 * message, while shakeSqueeze leaves it squeezing, so that later calls continue the stream. The
 * position field serves both phases: the next byte to absorb into, or the next one to read.
 */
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

// n must be 1 to 63: with 0 the right shift would be by 64, which is undefined for a 64-bit value.
// That is why the one lane that is not rotated, b0, is formed without this call.
[[gnu::always_inline]] inline std::uint64_t laneRotl(std::uint64_t x, int n) noexcept
{
    return (x << n) | (x >> (64 - n));
}

// One Keccak-f[1600] on the 25 lanes, each round written out with the lanes in local variables: theta,
// rho and pi into b, then chi back into the lanes and iota.
void keccakF(std::uint64_t* lanes) noexcept
{
    std::uint64_t a0 = lanes[0];
    std::uint64_t a1 = lanes[1];
    std::uint64_t a2 = lanes[2];
    std::uint64_t a3 = lanes[3];
    std::uint64_t a4 = lanes[4];
    std::uint64_t a5 = lanes[5];
    std::uint64_t a6 = lanes[6];
    std::uint64_t a7 = lanes[7];
    std::uint64_t a8 = lanes[8];
    std::uint64_t a9 = lanes[9];
    std::uint64_t a10 = lanes[10];
    std::uint64_t a11 = lanes[11];
    std::uint64_t a12 = lanes[12];
    std::uint64_t a13 = lanes[13];
    std::uint64_t a14 = lanes[14];
    std::uint64_t a15 = lanes[15];
    std::uint64_t a16 = lanes[16];
    std::uint64_t a17 = lanes[17];
    std::uint64_t a18 = lanes[18];
    std::uint64_t a19 = lanes[19];
    std::uint64_t a20 = lanes[20];
    std::uint64_t a21 = lanes[21];
    std::uint64_t a22 = lanes[22];
    std::uint64_t a23 = lanes[23];
    std::uint64_t a24 = lanes[24];
    for (const std::uint64_t constant : kRoundConstants)
    {
        // Theta: c0 to c4 are the column parities, and each d mixes the parities of the two
        // neighbouring columns. They must all be taken before any lane changes.
        const std::uint64_t c0 = a0 ^ a5 ^ a10 ^ a15 ^ a20;
        const std::uint64_t c1 = a1 ^ a6 ^ a11 ^ a16 ^ a21;
        const std::uint64_t c2 = a2 ^ a7 ^ a12 ^ a17 ^ a22;
        const std::uint64_t c3 = a3 ^ a8 ^ a13 ^ a18 ^ a23;
        const std::uint64_t c4 = a4 ^ a9 ^ a14 ^ a19 ^ a24;
        const std::uint64_t d0 = c4 ^ laneRotl(c1, 1);
        const std::uint64_t d1 = c0 ^ laneRotl(c2, 1);
        const std::uint64_t d2 = c1 ^ laneRotl(c3, 1);
        const std::uint64_t d3 = c2 ^ laneRotl(c4, 1);
        const std::uint64_t d4 = c3 ^ laneRotl(c0, 1);
        // Rho and pi in one step: the lane at x + 5y is rotated and moves to y + 5((2x + 3y) mod
        // 5). For example a5 (x = 0, y = 1) goes to 1 + 5 * 3 = 16, hence b16.
        const std::uint64_t b0 = a0 ^ d0;
        const std::uint64_t b16 = laneRotl(a5 ^ d0, 36);
        const std::uint64_t b7 = laneRotl(a10 ^ d0, 3);
        const std::uint64_t b23 = laneRotl(a15 ^ d0, 41);
        const std::uint64_t b14 = laneRotl(a20 ^ d0, 18);
        const std::uint64_t b10 = laneRotl(a1 ^ d1, 1);
        const std::uint64_t b1 = laneRotl(a6 ^ d1, 44);
        const std::uint64_t b17 = laneRotl(a11 ^ d1, 10);
        const std::uint64_t b8 = laneRotl(a16 ^ d1, 45);
        const std::uint64_t b24 = laneRotl(a21 ^ d1, 2);
        const std::uint64_t b20 = laneRotl(a2 ^ d2, 62);
        const std::uint64_t b11 = laneRotl(a7 ^ d2, 6);
        const std::uint64_t b2 = laneRotl(a12 ^ d2, 43);
        const std::uint64_t b18 = laneRotl(a17 ^ d2, 15);
        const std::uint64_t b9 = laneRotl(a22 ^ d2, 61);
        const std::uint64_t b5 = laneRotl(a3 ^ d3, 28);
        const std::uint64_t b21 = laneRotl(a8 ^ d3, 55);
        const std::uint64_t b12 = laneRotl(a13 ^ d3, 25);
        const std::uint64_t b3 = laneRotl(a18 ^ d3, 21);
        const std::uint64_t b19 = laneRotl(a23 ^ d3, 56);
        const std::uint64_t b15 = laneRotl(a4 ^ d4, 27);
        const std::uint64_t b6 = laneRotl(a9 ^ d4, 20);
        const std::uint64_t b22 = laneRotl(a14 ^ d4, 39);
        const std::uint64_t b13 = laneRotl(a19 ^ d4, 8);
        const std::uint64_t b4 = laneRotl(a24 ^ d4, 14);
        // Chi works on rows of five and reads only b, so overwriting the a lanes one after another
        // cannot disturb the lanes still to come.
        a0 = b0 ^ (~b1 & b2);
        a1 = b1 ^ (~b2 & b3);
        a2 = b2 ^ (~b3 & b4);
        a3 = b3 ^ (~b4 & b0);
        a4 = b4 ^ (~b0 & b1);
        a5 = b5 ^ (~b6 & b7);
        a6 = b6 ^ (~b7 & b8);
        a7 = b7 ^ (~b8 & b9);
        a8 = b8 ^ (~b9 & b5);
        a9 = b9 ^ (~b5 & b6);
        a10 = b10 ^ (~b11 & b12);
        a11 = b11 ^ (~b12 & b13);
        a12 = b12 ^ (~b13 & b14);
        a13 = b13 ^ (~b14 & b10);
        a14 = b14 ^ (~b10 & b11);
        a15 = b15 ^ (~b16 & b17);
        a16 = b16 ^ (~b17 & b18);
        a17 = b17 ^ (~b18 & b19);
        a18 = b18 ^ (~b19 & b15);
        a19 = b19 ^ (~b15 & b16);
        a20 = b20 ^ (~b21 & b22);
        a21 = b21 ^ (~b22 & b23);
        a22 = b22 ^ (~b23 & b24);
        a23 = b23 ^ (~b24 & b20);
        a24 = b24 ^ (~b20 & b21);
        // Iota touches a single lane; without it all rounds would be identical.
        a0 ^= constant;
    }
    lanes[0] = a0;
    lanes[1] = a1;
    lanes[2] = a2;
    lanes[3] = a3;
    lanes[4] = a4;
    lanes[5] = a5;
    lanes[6] = a6;
    lanes[7] = a7;
    lanes[8] = a8;
    lanes[9] = a9;
    lanes[10] = a10;
    lanes[11] = a11;
    lanes[12] = a12;
    lanes[13] = a13;
    lanes[14] = a14;
    lanes[15] = a15;
    lanes[16] = a16;
    lanes[17] = a17;
    lanes[18] = a18;
    lanes[19] = a19;
    lanes[20] = a20;
    lanes[21] = a21;
    lanes[22] = a22;
    lanes[23] = a23;
    lanes[24] = a24;
}

// Reads eight bytes as a little-endian lane, starting from p[7] so that p[0] ends in the lowest
// bits. Assembling it by shifts makes the result independent of the host's byte order and of the
// alignment of p.
std::uint64_t loadLane(const std::uint8_t* p) noexcept
{
    std::uint64_t lane = 0;
    for (int b = 7; b >= 0; --b)
        lane = (lane << 8) | p[b];
    return lane;
}

// Numbers the state bytes in the same little-endian order as loadLane: index 9 is bits 8 to 15 of
// lane 1.
std::uint8_t stateByte(const KeccakContext* context, std::uint32_t index) noexcept
{
    return static_cast<std::uint8_t>(context->lanes[index / 8] >> (8 * (index % 8)));
}

void xorStateByte(KeccakContext* context, std::uint32_t index, std::uint8_t value) noexcept
{
    context->lanes[index / 8] ^= std::uint64_t{value} << (8 * (index % 8));
}

// Rate is in bytes and must be a multiple of 8 below 200, because sha3Update absorbs whole lanes
// and the padding goes into byte rate - 1. Returns 1 for a null context, otherwise 0.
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

// Can be called repeatedly: position carries over, so two calls for 10 bytes give the same stream
// as one call for 20.
void squeeze(KeccakContext* context, std::uint8_t* output, std::uint64_t length) noexcept
{
    if (context->squeezing == 0)
    {
        // Absorbing leaves position below rate, so there is room for the suffix. When position is
        // rate - 1 both XORs fall on the same byte and combine, 0x06 and 0x80 giving 0x86.
        xorStateByte(context, context->position, context->suffix);
        xorStateByte(context, context->rate - 1, 0x80);
        keccakF(context->lanes);
        context->position = 0;
        context->squeezing = 1;
    }
    for (std::uint64_t i = 0; i < length; ++i)
    {
        // Permutes only when another byte is needed, so a request that ends exactly on the block
        // boundary leaves the work to the next call.
        if (context->position == context->rate)
        {
            keccakF(context->lanes);
            context->position = 0;
        }
        output[i] = stateByte(context, context->position++);
    }
}

// Returns 1 for a null pointer and 2 for a buffer that is too small, in both cases before the
// context is touched, so the caller can retry. A larger capacity is accepted, but just digest
// bytes are written.
int finalFixed(KeccakContext* context, std::uint8_t* output, std::uint64_t capacity, std::uint64_t digest) noexcept
{
    if (context == nullptr || output == nullptr)
        return 1;
    if (capacity < digest)
        return 2;
    squeeze(context, output, digest);
    // Wipes the absorbed state and keeps rate and suffix, so the context is ready for a new
    // message of the same kind.
    initSponge(context, context->rate, context->suffix);
    return 0;
}

}  // namespace

int sha3_224Init(KeccakContext* context) noexcept
{
    // For the fixed digests the rate is 200 - 2 * digest length: 200 - 2 * 28 = 144 here, and 136,
    // 104 and 72 for 32, 48 and 64 bytes.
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
    // The suffix 0x1F separates SHAKE from SHA-3: shake256Init shares the rate 136 with
    // sha3_256Init, yet the same message gives different output.
    return initSponge(context, 168, 0x1F);
}
int shake256Init(KeccakContext* context) noexcept
{
    return initSponge(context, 136, 0x1F);
}

// Splitting the input over several calls does not change the result. Null data is accepted only
// with length 0.
int sha3Update(KeccakContext* context, const void* data, std::uint64_t length) noexcept
{
    if (context == nullptr || (data == nullptr && length != 0))
        return 1;
    // Input after squeezing starts a new message, dropping the old state. This happens even when
    // length is 0.
    if (context->squeezing != 0)
        initSponge(context, context->rate, context->suffix);
    const auto* input = static_cast<const std::uint8_t*>(data);
    std::uint64_t i = 0;
    // Whole rate blocks straight from the input while the block starts at the first byte.
    if (context->position == 0)
    {
        const std::uint32_t rateLanes = context->rate / 8;
        // Comparing the remainder length - i, instead of i + rate with length, cannot overflow, as
        // i never exceeds length.
        for (; length - i >= context->rate; i += context->rate)
        {
            for (std::uint32_t lane = 0; lane < rateLanes; ++lane)
                context->lanes[lane] ^= loadLane(input + i + 8 * lane);
            keccakF(context->lanes);
        }
    }
    while (i < length)
    {
        // Whole lanes at a time while the position is lane-aligned; bytes otherwise. Same result.
        if (context->position % 8 == 0 && length - i >= 8)
        {
            context->lanes[context->position / 8] ^= loadLane(input + i);
            context->position += 8;
            i += 8;
        }
        else
        {
            xorStateByte(context, context->position++, input[i]);
            ++i;
        }
        // Permuting at once keeps position below rate between calls, which the padding in squeeze
        // relies on.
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

// The first call ends the message; later ones continue the output where the last stopped.
int shakeSqueeze(KeccakContext* context, std::uint8_t* output, std::uint64_t length) noexcept
{
    if (context == nullptr || output == nullptr)
        return 1;
    // Rejected before squeeze runs, so an empty request does not pad the message and more input
    // can still be added.
    if (length == 0)
        return 2;
    squeeze(context, output, length);
    return 0;
}

}  // namespace corelib
