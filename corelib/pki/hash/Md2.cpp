/*
 * Computes MD2 over a byte stream. md2Update collects bytes in a 16-byte buffer and md2Block mixes
 * each full block into the state and the running checksum. md2Final pads, hashes the checksum as
 * one more block and copies out the state. Call md2Init before the first update and again after
 * md2Final, which leaves the finished state in the context.
 */
#include "corelib/pki/hash/Md2.h"

#include <cstring>

namespace corelib
{

namespace
{

// The substitution built from the digits of pi.
constexpr std::uint8_t kMd2Substitution[256] = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,   243, 192, 199,
    115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212, 224, 22,  103, 66,  111, 24,
    138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160, 251, 245, 142, 187, 47,  238, 122, 169, 104,
    121, 145, 21,  178, 7,   63,  148, 194, 16,  137, 11,  34,  95,  33,  128, 127, 93,  154, 90,  144, 50,  39,
    53,  62,  204, 231, 191, 247, 151, 3,   255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,
    170, 198, 79,  184, 56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,
    100, 113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246, 28,  70,
    97,  105, 52,  64,  126, 15,  85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249, 206, 186, 197, 234, 38,
    44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129, 77,  82,  106, 220, 55,  200, 108, 193,
    171, 250, 36,  225, 123, 8,   12,  189, 177, 74,  120, 136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254,
    59,  0,   29,  57,  242, 239, 183, 14,  102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,  49,  68,
    80,  180, 143, 237, 31,  26,  219, 153, 141, 51,  159, 17,  131, 20};

// Works on 48 bytes: the state, the block, and the two XORed. The first 16 become the new state;
// the checksum is updated apart from them.
void md2Block(Md2Context* context, const std::uint8_t* block) noexcept
{
    std::uint8_t x[48];
    std::memcpy(x, context->state, 16);
    std::memcpy(x + 16, block, 16);
    for (int i = 0; i < 16; ++i)
        x[32 + i] = static_cast<std::uint8_t>(context->state[i] ^ block[i]);
    unsigned t = 0;
    for (unsigned round = 0; round < 18; ++round)
    {
        // Each changed byte picks the table entry for the next one, so the order of the bytes
        // matters. In round 0 the first byte is XORed with entry 0, which is 41.
        for (std::uint8_t& byte : x)
            t = byte ^= kMd2Substitution[t];
        // Keeps the table index in range: 248 in round 10 gives 258, which becomes 2.
        t = (t + round) & 0xFF;
    }
    std::memcpy(context->state, x, 16);
    // The chain starts from the last checksum byte of the block before, so the checksum depends on
    // block order.
    std::uint8_t last = context->checksum[15];
    for (int i = 0; i < 16; ++i)
        last = context->checksum[i] ^= kMd2Substitution[block[i] ^ last];
}

}  // namespace

int md2Init(Md2Context* context) noexcept
{
    if (context == nullptr)
        return 1;
    // All zeros is the MD2 starting state, and it empties the buffer as well.
    std::memset(context, 0, sizeof *context);
    return 0;
}

void md2Update(Md2Context* context, const void* data, std::uint64_t length) noexcept
{
    if (context == nullptr || data == nullptr)
        return;
    const auto* input = static_cast<const std::uint8_t*>(data);
    for (std::uint64_t i = 0; i < length; ++i)
    {
        context->buffer[context->pending++] = input[i];
        // A full buffer is hashed at once, so pending is 0 to 15 between calls and md2Final has
        // room for padding.
        if (context->pending == 16)
        {
            md2Block(context, context->buffer);
            context->pending = 0;
        }
    }
}

int md2Final(Md2Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept
{
    if (context == nullptr || output == nullptr)
        return 1;
    if (capacity < 16)
        return 2;
    // Each padding byte holds the padding length: 5 pending bytes get eleven bytes of 11, and an
    // empty buffer gets sixteen of 16.
    const std::uint8_t pad = static_cast<std::uint8_t>(16 - context->pending);
    std::memset(context->buffer + context->pending, pad, pad);
    md2Block(context, context->buffer);
    context->pending = 0;
    std::uint8_t checksum[16];
    // Taken after the padding block, which also enters the checksum. The copy keeps the input
    // apart from context->checksum, which md2Block rewrites.
    std::memcpy(checksum, context->checksum, 16);
    md2Block(context, checksum);
    std::memcpy(output, context->state, 16);
    return 0;
}

}  // namespace corelib
