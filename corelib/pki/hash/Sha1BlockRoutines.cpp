#include "corelib/pki/hash/Sha1BlockRoutines.h"

#include <atomic>
#include <utility>

#include "corelib/pki/hash/Sha2BlockRoutines.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VQ_SHA1_X86 1
#endif

namespace corelib
{

namespace
{

[[gnu::always_inline]] inline std::uint32_t sha1RotateLeft(std::uint32_t x, int n) noexcept
{
    return (x << n) | (x >> (32 - n));
}

[[gnu::always_inline]] inline std::uint32_t sha1LoadBigEndian(const std::uint8_t* p) noexcept
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Round I of the 80, with its function and constant fixed at compile time; the schedule lives in a ring of
// sixteen words, each new word replacing the one sixteen rounds older.
template <int I>
[[gnu::always_inline]] inline void sha1Round(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d,
                                             std::uint32_t& e, std::uint32_t* w) noexcept
{
    std::uint32_t word = w[I & 15];
    if constexpr (I >= 16)
    {
        word = sha1RotateLeft(w[(I - 3) & 15] ^ w[(I - 8) & 15] ^ w[(I - 14) & 15] ^ word, 1);
        w[I & 15] = word;
    }
    std::uint32_t f = 0;
    std::uint32_t k = 0;
    if constexpr (I < 20)
    {
        f = d ^ (b & (c ^ d));
        k = 0x5A827999;
    }
    else if constexpr (I < 40)
    {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
    }
    else if constexpr (I < 60)
    {
        f = (b & c) | (d & (b | c));
        k = 0x8F1BBCDC;
    }
    else
    {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
    }
    e += sha1RotateLeft(a, 5) + f + k + word;
    b = sha1RotateLeft(b, 30);
}

// Five rounds bring the five words back to their places, so the variables never move.
template <int I>
[[gnu::always_inline]] inline void sha1FiveRounds(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                                                  std::uint32_t& d, std::uint32_t& e, std::uint32_t* w) noexcept
{
    sha1Round<I>(a, b, c, d, e, w);
    sha1Round<I + 1>(e, a, b, c, d, w);
    sha1Round<I + 2>(d, e, a, b, c, w);
    sha1Round<I + 3>(c, d, e, a, b, w);
    sha1Round<I + 4>(b, c, d, e, a, w);
}

template <std::size_t... Group>
[[gnu::always_inline]] inline void sha1AllRounds(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                                                 std::uint32_t& e, std::uint32_t* w,
                                                 std::index_sequence<Group...>) noexcept
{
    (sha1FiveRounds<static_cast<int>(5 * Group)>(a, b, c, d, e, w), ...);
}

#ifdef VQ_SHA1_X86

// Four rounds per SHA1RNDS4; the instruction's function and constant come from the group of twenty rounds.
// E travels in the top lane and alternates between two registers: SHA1NEXTE derives the next group's E from
// the A of the group before. The schedule is made four words at a time with SHA1MSG1, XOR and SHA1MSG2, each
// step a few groups ahead of the rounds that use it.
template <int G>
[[gnu::target("sha,sse4.1,ssse3")]] [[gnu::always_inline]] inline void
sha1NiGroup(__m128i& abcd, __m128i& e, __m128i& previous, __m128i* message) noexcept
{
    __m128i roundE;
    if constexpr (G == 0)
        roundE = _mm_add_epi32(e, message[0]);
    else
        roundE = _mm_sha1nexte_epu32(previous, message[G & 3]);
    previous = abcd;
    if constexpr (G >= 3 && G <= 18)
        message[(G + 1) & 3] = _mm_sha1msg2_epu32(message[(G + 1) & 3], message[G & 3]);
    abcd = _mm_sha1rnds4_epu32(abcd, roundE, G / 5);
    if constexpr (G >= 1 && G <= 16)
        message[(G - 1) & 3] = _mm_sha1msg1_epu32(message[(G - 1) & 3], message[G & 3]);
    if constexpr (G >= 2 && G <= 17)
        message[(G - 2) & 3] = _mm_xor_si128(message[(G - 2) & 3], message[G & 3]);
}

template <std::size_t... Group>
[[gnu::target("sha,sse4.1,ssse3")]] [[gnu::always_inline]] inline void
sha1NiAllGroups(__m128i& abcd, __m128i& e, __m128i& previous, __m128i* message, std::index_sequence<Group...>) noexcept
{
    (sha1NiGroup<static_cast<int>(Group)>(abcd, e, previous, message), ...);
}

[[gnu::target("sha,sse4.1,ssse3")]] void sha1Ni(std::uint32_t* state, const std::uint8_t* data,
                                                std::uint64_t blocks) noexcept
{
    // Reverses the sixteen bytes: the words come big-endian with W0 in the top lane, as the instructions want.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64)
    {
        const __m128i abcdBefore = abcd;
        const __m128i eBefore = e;
        __m128i message[4];
        for (int i = 0; i < 4; ++i)
            message[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), reverse);
        __m128i previous = abcd;
        sha1NiAllGroups(abcd, e, previous, message, std::make_index_sequence<20>{});
        // The E after the last group follows from the A before it, as for every group.
        e = _mm_sha1nexte_epu32(previous, eBefore);
        abcd = _mm_add_epi32(abcd, abcdBefore);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
}

#endif

std::atomic<Sha1BlockRoutine> g_sha1Routine{nullptr};

}  // namespace

void sha1BlocksPortable(std::uint32_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept
{
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (; blocks > 0; --blocks, data += 64)
    {
        std::uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = sha1LoadBigEndian(data + 4 * i);
        const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;
        sha1AllRounds(a, b, c, d, e, w, std::make_index_sequence<16>{});
        a += a0;
        b += b0;
        c += c0;
        d += d0;
        e += e0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
    state[4] = e;
}

#ifdef VQ_SHA1_X86
const Sha1BlockRoutine sha1BlocksShaExtensions = &sha1Ni;
#else
const Sha1BlockRoutine sha1BlocksShaExtensions = nullptr;
#endif

Sha1BlockRoutine sha1BlockRoutine() noexcept
{
    Sha1BlockRoutine routine = g_sha1Routine.load(std::memory_order_acquire);
    if (routine != nullptr)
        return routine;
    Sha1BlockRoutine chosen = &sha1BlocksPortable;
#ifdef VQ_SHA1_X86
    if (cpuSupportsShaExtensions())
        chosen = &sha1Ni;
#endif
    // Two threads may both choose; they choose the same, and the first one to store wins.
    if (!g_sha1Routine.compare_exchange_strong(routine, chosen, std::memory_order_acq_rel))
        return routine;
    return chosen;
}

Sha1BlockRoutine exchangeSha1BlockRoutine(Sha1BlockRoutine routine) noexcept
{
    return g_sha1Routine.exchange(routine, std::memory_order_acq_rel);
}

}  // namespace corelib
