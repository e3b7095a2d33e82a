#include "corelib/pki/hash/Sha2.h"

#include <cstring>

namespace corelib
{

namespace
{

constexpr std::uint32_t kSha256Rounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint64_t kSha512Rounds[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

constexpr std::uint32_t kSha224Initial[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                             0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
constexpr std::uint32_t kSha256Initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
constexpr std::uint64_t kSha384Initial[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                             0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                             0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
constexpr std::uint64_t kSha512Initial[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                             0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                             0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
constexpr std::uint64_t kSha512_224Initial[8] = {0x8C3D37C819544DA2, 0x73E1996689DCD4D6, 0x1DFAB7AE32FF9C82,
                                                 0x679DD514582F9FCF, 0x0F6D2B697BD44DA8, 0x77E36F7304C48942,
                                                 0x3F9D85A86A1D36C8, 0x1112E6AD91D692A1};
constexpr std::uint64_t kSha512_256Initial[8] = {0x22312194FC2BF72C, 0x9F555FA3C84C64C2, 0x2393B86B6F53B151,
                                                 0x963877195940EABD, 0x96283EE2A88EFFE3, 0xBE5E1E2553863992,
                                                 0x2B0199FC2C85B8AA, 0x0EB72DDC81C52CA2};

constexpr std::uint32_t rotr32(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}
constexpr std::uint64_t rotr64(std::uint64_t x, int n)
{
    return (x >> n) | (x << (64 - n));
}

void sha256Blocks(std::uint32_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept
{
    for (; blocks > 0; --blocks, data += 64)
    {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = (std::uint32_t{data[4 * i]} << 24) | (std::uint32_t{data[4 * i + 1]} << 16) |
                   (std::uint32_t{data[4 * i + 2]} << 8) | data[4 * i + 3];
        for (int i = 16; i < 64; ++i)
        {
            const std::uint32_t s0 = rotr32(w[i - 15], 7) ^ rotr32(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr32(w[i - 2], 17) ^ rotr32(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i)
        {
            const std::uint32_t t1 =
                h + (rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25)) + ((e & f) ^ (~e & g)) + kSha256Rounds[i] + w[i];
            const std::uint32_t t2 = (rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

void sha512Blocks(std::uint64_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept
{
    for (; blocks > 0; --blocks, data += 128)
    {
        std::uint64_t w[80];
        for (int i = 0; i < 16; ++i)
        {
            std::uint64_t word = 0;
            for (int j = 0; j < 8; ++j)
                word = (word << 8) | data[8 * i + j];
            w[i] = word;
        }
        for (int i = 16; i < 80; ++i)
        {
            const std::uint64_t s0 = rotr64(w[i - 15], 1) ^ rotr64(w[i - 15], 8) ^ (w[i - 15] >> 7);
            const std::uint64_t s1 = rotr64(w[i - 2], 19) ^ rotr64(w[i - 2], 61) ^ (w[i - 2] >> 6);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 80; ++i)
        {
            const std::uint64_t t1 =
                h + (rotr64(e, 14) ^ rotr64(e, 18) ^ rotr64(e, 41)) + ((e & f) ^ (~e & g)) + kSha512Rounds[i] + w[i];
            const std::uint64_t t2 = (rotr64(a, 28) ^ rotr64(a, 34) ^ rotr64(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// The update and final steps shared by both contexts; only the block size, the length field and the
// word size differ.
template <typename Context, typename Word, std::uint64_t Block,
          void (*Compress)(Word*, const std::uint8_t*, std::uint64_t)>
int updateBlocks(Context* context, const void* data, std::uint64_t length) noexcept
{
    if (context == nullptr || data == nullptr)
        return 1;
    const auto* input = static_cast<const std::uint8_t*>(data);
    const std::uint64_t n = context->buffered;
    const std::uint64_t take = length < Block - n ? length : Block - n;
    std::memcpy(context->buffer + n, input, take);
    if (n + length < Block)
    {
        context->buffered = n + length;
        return 0;
    }
    Compress(context->state, context->buffer, 1);
    const std::uint64_t rest = length - take;
    const std::uint64_t blocks = rest / Block;
    Compress(context->state, input + take, blocks);
    const std::uint64_t tail = rest % Block;
    std::memcpy(context->buffer, input + take + blocks * Block, tail);
    context->buffered = tail;
    context->compressed += Block + blocks * Block;
    return 0;
}

template <typename Context, typename Word, std::uint64_t Block,
          void (*Compress)(Word*, const std::uint8_t*, std::uint64_t)>
int finalBlocks(Context* context, std::uint8_t* output, std::uint64_t capacity, std::uint64_t digestBytes) noexcept
{
    if (context == nullptr || output == nullptr)
        return 1;
    if (capacity < digestBytes)
        return 2;
    const std::uint64_t bits = (context->compressed + context->buffered) * 8;
    const std::uint64_t lengthField = Block / 8;  // 8 octets for SHA-256, 16 for SHA-512
    const std::uint64_t blocks = context->buffered + 1 + lengthField <= Block ? 1 : 2;
    const std::uint64_t end = blocks * Block;
    std::memset(context->buffer + context->buffered, 0, end - context->buffered);
    context->buffer[context->buffered] = 0x80;
    for (int i = 0; i < 8; ++i)
        context->buffer[end - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Compress(context->state, context->buffer, blocks);
    for (std::uint64_t i = 0; i < digestBytes; ++i)
        output[i] =
            static_cast<std::uint8_t>(context->state[i / sizeof(Word)] >> (8 * (sizeof(Word) - 1 - i % sizeof(Word))));
    return 0;
}

int init256(Sha256Context* context, const std::uint32_t* initial) noexcept
{
    if (context == nullptr)
        return 1;
    std::memset(context, 0, sizeof *context);
    std::memcpy(context->state, initial, sizeof context->state);
    return 0;
}

int init512(Sha512Context* context, const std::uint64_t* initial) noexcept
{
    if (context == nullptr)
        return 1;
    std::memset(context, 0, sizeof *context);
    std::memcpy(context->state, initial, sizeof context->state);
    return 0;
}

int final256(Sha256Context* context, std::uint8_t* output, std::uint64_t capacity, std::uint64_t bytes) noexcept
{
    return finalBlocks<Sha256Context, std::uint32_t, 64, sha256Blocks>(context, output, capacity, bytes);
}

int final512(Sha512Context* context, std::uint8_t* output, std::uint64_t capacity, std::uint64_t bytes) noexcept
{
    return finalBlocks<Sha512Context, std::uint64_t, 128, sha512Blocks>(context, output, capacity, bytes);
}

}  // namespace

int sha224Init(Sha256Context* context) noexcept
{
    return init256(context, kSha224Initial);
}
int sha256Init(Sha256Context* context) noexcept
{
    return init256(context, kSha256Initial);
}

int sha256Update(Sha256Context* context, const void* data, std::uint64_t length) noexcept
{
    return updateBlocks<Sha256Context, std::uint32_t, 64, sha256Blocks>(context, data, length);
}

int sha224Final(Sha256Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    return final256(context, output, capacity, 28);
}

int sha256Final(Sha256Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    return final256(context, output, capacity, 32);
}

int sha384Init(Sha512Context* context) noexcept
{
    return init512(context, kSha384Initial);
}
int sha512Init(Sha512Context* context) noexcept
{
    return init512(context, kSha512Initial);
}
int sha512_224Init(Sha512Context* context) noexcept
{
    return init512(context, kSha512_224Initial);
}
int sha512_256Init(Sha512Context* context) noexcept
{
    return init512(context, kSha512_256Initial);
}

int sha512Update(Sha512Context* context, const void* data, std::uint64_t length) noexcept
{
    return updateBlocks<Sha512Context, std::uint64_t, 128, sha512Blocks>(context, data, length);
}

int sha384Final(Sha512Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    return final512(context, output, capacity, 48);
}

int sha512Final(Sha512Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    return final512(context, output, capacity, 64);
}

int sha512_224Final(Sha512Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    return final512(context, output, capacity, 28);
}

int sha512_256Final(Sha512Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    return final512(context, output, capacity, 32);
}

int sha256(const void* data, std::uint64_t length, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    if (data == nullptr)
        return 1;
    Sha256Context context;
    sha256Init(&context);
    sha256Update(&context, data, length);
    return sha256Final(&context, output, capacity);
}

int sha512_256(const void* data, std::uint64_t length, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    if (data == nullptr)
        return 1;
    Sha512Context context;
    sha512_256Init(&context);
    sha512Update(&context, data, length);
    return sha512_256Final(&context, output, capacity);
}

}  // namespace corelib
