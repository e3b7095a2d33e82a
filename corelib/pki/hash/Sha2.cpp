/*
 * Computes the SHA-2 digests incrementally, on one context type for the 32-bit variants and
 * another for the 64-bit ones. An init function loads the variant's starting words, update
 * compresses whole blocks and keeps the remainder in the context, and a final function pads,
 * compresses and writes the digest. Variants on the same context differ only in starting words and
 * digest length and share one update function, so init and final must be called as a matching
 * pair: nothing in the context records the variant.
 */
#include "corelib/pki/hash/Sha2.h"

#include "corelib/pki/hash/Sha2BlockRoutines.h"

#include <cstring>

namespace corelib
{

namespace
{

// These are the low halves of the SHA-384 words below, just as the SHA-256 words are the high
// halves of the SHA-512 ones, so each table can be checked against the other.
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

// The templates below need a function fixed at compile time as their argument, while the block
// routine is chosen at run time; this wrapper joins the two.
void sha256Compress(std::uint32_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept
{
    sha256BlockRoutine()(state, data, blocks);
}

void sha512Compress(std::uint64_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept
{
    sha512BlockRoutine()(state, data, blocks);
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
    // Between calls buffered stays below Block, so there is room for at least one more byte here.
    const std::uint64_t n = context->buffered;
    // For example, with 64-byte blocks, 50 bytes buffered and 100 new ones, take is 14, which
    // completes a block; of the remaining 86 bytes one block is compressed in place and 22 are
    // buffered.
    const std::uint64_t take = length < Block - n ? length : Block - n;
    std::memcpy(context->buffer + n, input, take);
    if (n + length < Block)
    {
        context->buffered = n + length;
        return 0;
    }
    // The first block completed in a call goes through the buffer even when that was empty before;
    // only the blocks after it are read straight from the caller's data.
    Compress(context->state, context->buffer, 1);
    const std::uint64_t rest = length - take;
    const std::uint64_t blocks = rest / Block;
    // The count may be zero here; the block routines then leave the state as it was.
    Compress(context->state, input + take, blocks);
    const std::uint64_t tail = rest % Block;
    std::memcpy(context->buffer, input + take + blocks * Block, tail);
    context->buffered = tail;
    // Counts bytes, not blocks, and leaves out the buffered tail, which finalBlocks adds back.
    context->compressed += Block + blocks * Block;
    return 0;
}

template <typename Context, typename Word, std::uint64_t Block,
          void (*Compress)(Word*, const std::uint8_t*, std::uint64_t)>
int finalBlocks(Context* context, std::uint8_t* output, std::uint64_t capacity, std::uint64_t digestBytes) noexcept
{
    if (context == nullptr || output == nullptr)
        return 1;
    // Checked before the context is touched, so a call that returns 2 can be repeated with a
    // larger output.
    if (capacity < digestBytes)
        return 2;
    const std::uint64_t bits = (context->compressed + context->buffered) * 8;
    const std::uint64_t lengthField = Block / 8;  // 8 octets for SHA-256, 16 for SHA-512
    // One block is enough while the 0x80 byte and the length field still fit behind the message:
    // up to 55 buffered bytes for 64-byte blocks, up to 111 for 128-byte ones. One byte more takes
    // a second block, which is why the context buffer is two blocks long.
    const std::uint64_t blocks = context->buffered + 1 + lengthField <= Block ? 1 : 2;
    const std::uint64_t end = blocks * Block;
    // Clears what earlier blocks left in the buffer. The marker byte must be written after this,
    // or it would be wiped.
    std::memset(context->buffer + context->buffered, 0, end - context->buffered);
    context->buffer[context->buffered] = 0x80;
    // Fills the last eight bytes, lowest byte last. The upper half of the 16-byte SHA-512 field
    // keeps the zeros from the memset.
    for (int i = 0; i < 8; ++i)
        context->buffer[end - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Compress(context->state, context->buffer, blocks);
    // Takes the state words apart from the top byte down: with 32-bit words, byte 5 is state[1]
    // shifted right by 16. A digest may end inside a word, as the 28 bytes of SHA-512/224 do after
    // half of state[3].
    for (std::uint64_t i = 0; i < digestBytes; ++i)
        output[i] =
            static_cast<std::uint8_t>(context->state[i / sizeof(Word)] >> (8 * (sizeof(Word) - 1 - i % sizeof(Word))));
    return 0;
}

int init256(Sha256Context* context, const std::uint32_t* initial) noexcept
{
    if (context == nullptr)
        return 1;
    // Also zeroes both counters, so a used context can start a new message.
    std::memset(context, 0, sizeof *context);
    std::memcpy(context->state, initial, sizeof context->state);
    sha256BlockRoutine();  // chooses the block routine before the first block
    return 0;
}

int init512(Sha512Context* context, const std::uint64_t* initial) noexcept
{
    if (context == nullptr)
        return 1;
    std::memset(context, 0, sizeof *context);
    std::memcpy(context->state, initial, sizeof context->state);
    sha512BlockRoutine();
    return 0;
}

int final256(Sha256Context* context, std::uint8_t* output, std::uint64_t capacity, std::uint64_t bytes) noexcept
{
    return finalBlocks<Sha256Context, std::uint32_t, 64, sha256Compress>(context, output, capacity, bytes);
}

int final512(Sha512Context* context, std::uint8_t* output, std::uint64_t capacity, std::uint64_t bytes) noexcept
{
    return finalBlocks<Sha512Context, std::uint64_t, 128, sha512Compress>(context, output, capacity, bytes);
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
    return updateBlocks<Sha256Context, std::uint32_t, 64, sha256Compress>(context, data, length);
}

int sha224Final(Sha256Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    // 28 bytes are the first seven state words; the eighth is dropped.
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
    return updateBlocks<Sha512Context, std::uint64_t, 128, sha512Compress>(context, data, length);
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
    // A null pointer is refused even for a length of zero, so an empty message needs a non-null
    // pointer. With this checked, init and update cannot fail, and only the status of the final
    // call matters.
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
    // A null output or a short capacity is noticed only here, after the whole message has been
    // hashed.
    return sha512_256Final(&context, output, capacity);
}

}  // namespace corelib
