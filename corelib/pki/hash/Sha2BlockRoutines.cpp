#include "corelib/pki/hash/Sha2BlockRoutines.h"

#include <atomic>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define VQ_SHA2_X86 1
#endif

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

template <typename Word>
constexpr Word sha2Rotr(Word x, int n)
{
    return (x >> n) | (x << (8 * sizeof(Word) - n));
}

// The rotation and shift amounts of the four mixing functions, which with the word, the round count and the
// round constants tell SHA-256 and SHA-512 apart.
struct Sha2Mixing
{
    int sigma0[3];
    int sigma1[3];
    int sum0[3];
    int sum1[3];
};

constexpr Sha2Mixing kSha256Mixing{{7, 18, 3}, {17, 19, 10}, {2, 13, 22}, {6, 11, 25}};
constexpr Sha2Mixing kSha512Mixing{{1, 8, 7}, {19, 61, 6}, {28, 34, 39}, {14, 18, 41}};

template <typename Word>
[[gnu::always_inline]] inline Word sha2LoadBigEndian(const std::uint8_t* p) noexcept
{
    Word word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (sizeof(Word) == 4)
        return __builtin_bswap32(word);
    else
        return __builtin_bswap64(word);
}

// Round I, with its constant and schedule step fixed at compile time. The schedule lives in a ring of sixteen
// words, each new word replacing the one sixteen rounds older.
template <typename Word, int I, const auto& Constants, const Sha2Mixing& Mixing>
[[gnu::always_inline]] inline void sha2Round(Word a, Word b, Word c, Word& d, Word e, Word f, Word g, Word& h,
                                             Word* w) noexcept
{
    Word word = w[I & 15];
    if constexpr (I >= 16)
    {
        const Word old15 = w[(I - 15) & 15];
        const Word old2 = w[(I - 2) & 15];
        const Word s0 =
            sha2Rotr(old15, Mixing.sigma0[0]) ^ sha2Rotr(old15, Mixing.sigma0[1]) ^ (old15 >> Mixing.sigma0[2]);
        const Word s1 =
            sha2Rotr(old2, Mixing.sigma1[0]) ^ sha2Rotr(old2, Mixing.sigma1[1]) ^ (old2 >> Mixing.sigma1[2]);
        word += s0 + w[(I - 7) & 15] + s1;
        w[I & 15] = word;
    }
    const Word t1 = h + (sha2Rotr(e, Mixing.sum1[0]) ^ sha2Rotr(e, Mixing.sum1[1]) ^ sha2Rotr(e, Mixing.sum1[2])) +
                    (g ^ (e & (f ^ g))) + Constants[I] + word;
    const Word t2 = (sha2Rotr(a, Mixing.sum0[0]) ^ sha2Rotr(a, Mixing.sum0[1]) ^ sha2Rotr(a, Mixing.sum0[2])) +
                    ((a & b) ^ (c & (a ^ b)));
    d += t1;
    h = t1 + t2;
}

// Eight rounds bring the eight words back to their places, so the variables never move.
template <typename Word, int I, const auto& Constants, const Sha2Mixing& Mixing>
[[gnu::always_inline]] inline void sha2EightRounds(Word* v, Word* w) noexcept
{
    sha2Round<Word, I, Constants, Mixing>(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], w);
    sha2Round<Word, I + 1, Constants, Mixing>(v[7], v[0], v[1], v[2], v[3], v[4], v[5], v[6], w);
    sha2Round<Word, I + 2, Constants, Mixing>(v[6], v[7], v[0], v[1], v[2], v[3], v[4], v[5], w);
    sha2Round<Word, I + 3, Constants, Mixing>(v[5], v[6], v[7], v[0], v[1], v[2], v[3], v[4], w);
    sha2Round<Word, I + 4, Constants, Mixing>(v[4], v[5], v[6], v[7], v[0], v[1], v[2], v[3], w);
    sha2Round<Word, I + 5, Constants, Mixing>(v[3], v[4], v[5], v[6], v[7], v[0], v[1], v[2], w);
    sha2Round<Word, I + 6, Constants, Mixing>(v[2], v[3], v[4], v[5], v[6], v[7], v[0], v[1], w);
    sha2Round<Word, I + 7, Constants, Mixing>(v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[0], w);
}

template <typename Word, const auto& Constants, const Sha2Mixing& Mixing, std::size_t... Group>
[[gnu::always_inline]] inline void sha2AllRounds(Word* v, Word* w, std::index_sequence<Group...>) noexcept
{
    (sha2EightRounds<Word, static_cast<int>(8 * Group), Constants, Mixing>(v, w), ...);
}

// The FIPS 180-4 compression, written once and compiled into each routine that has no instructions of
// its own for it: with BMI2 the compiler turns the rotations into RORX and the masks into ANDN. The rounds are
// unrolled, so that each round's constant, schedule step and the roles of the eight words are fixed.
template <typename Word, int Rounds, const Word (&Constants)[Rounds], const Sha2Mixing& Mixing>
[[gnu::always_inline]] inline void sha2BlocksBody(Word* state, const std::uint8_t* data, std::uint64_t blocks) noexcept
{
    constexpr int kWordBytes = sizeof(Word);
    Word v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = state[i];
    for (; blocks > 0; --blocks, data += 16 * kWordBytes)
    {
        Word w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = sha2LoadBigEndian<Word>(data + kWordBytes * i);
        Word before[8];
        for (int i = 0; i < 8; ++i)
            before[i] = v[i];
        sha2AllRounds<Word, Constants, Mixing>(v, w, std::make_index_sequence<Rounds / 8>{});
        for (int i = 0; i < 8; ++i)
            v[i] += before[i];
    }
    for (int i = 0; i < 8; ++i)
        state[i] = v[i];
}

#ifdef VQ_SHA2_X86

[[gnu::target("avx2,bmi2")]] void sha256Avx2Bmi2(std::uint32_t* state, const std::uint8_t* data,
                                                 std::uint64_t blocks) noexcept
{
    sha2BlocksBody<std::uint32_t, 64, kSha256Rounds, kSha256Mixing>(state, data, blocks);
}

// SHA-512 with the message schedule in vector registers while the rounds run on the integer units, so that
// the schedule no longer competes with the rounds for them. Sixteen words travel as eight pairs; each new pair,
// and its sum with the round constants for the rounds to read, is made two groups of rounds ahead of its use.
// Two blocks at a time go through the 256-bit registers, one in each half (the shifts and byte alignments act
// on each half alone), so that one schedule step serves both; a last odd block takes the 128-bit registers.
#define VQ_SHA512_VEC [[gnu::target("avx2,bmi,bmi2")]] [[gnu::always_inline]] inline

VQ_SHA512_VEC __m128i sha512VecXor3(__m128i a, __m128i b, __m128i c) noexcept
{
    return _mm_xor_si128(_mm_xor_si128(a, b), c);
}
VQ_SHA512_VEC __m256i sha512VecXor3(__m256i a, __m256i b, __m256i c) noexcept
{
    return _mm256_xor_si256(_mm256_xor_si256(a, b), c);
}
VQ_SHA512_VEC __m128i sha512VecRotr(__m128i x, int n) noexcept
{
    return _mm_or_si128(_mm_srli_epi64(x, n), _mm_slli_epi64(x, 64 - n));
}
VQ_SHA512_VEC __m256i sha512VecRotr(__m256i x, int n) noexcept
{
    return _mm256_or_si256(_mm256_srli_epi64(x, n), _mm256_slli_epi64(x, 64 - n));
}
// A rotation by a whole byte is one byte shuffle instead of two shifts and an OR.
VQ_SHA512_VEC __m128i sha512VecRotr8(__m128i x) noexcept
{
    return _mm_shuffle_epi8(x, _mm_set_epi64x(0x080f0e0d0c0b0a09LL, 0x0007060504030201LL));
}
VQ_SHA512_VEC __m256i sha512VecRotr8(__m256i x) noexcept
{
    return _mm256_shuffle_epi8(
        x, _mm256_set_epi64x(0x080f0e0d0c0b0a09LL, 0x0007060504030201LL, 0x080f0e0d0c0b0a09LL, 0x0007060504030201LL));
}
VQ_SHA512_VEC __m128i sha512VecShr(__m128i x, int n) noexcept
{
    return _mm_srli_epi64(x, n);
}
VQ_SHA512_VEC __m256i sha512VecShr(__m256i x, int n) noexcept
{
    return _mm256_srli_epi64(x, n);
}
VQ_SHA512_VEC __m128i sha512VecAdd(__m128i a, __m128i b) noexcept
{
    return _mm_add_epi64(a, b);
}
VQ_SHA512_VEC __m256i sha512VecAdd(__m256i a, __m256i b) noexcept
{
    return _mm256_add_epi64(a, b);
}
// The high word of low beside the low word of high.
VQ_SHA512_VEC __m128i sha512VecMiddle(__m128i high, __m128i low) noexcept
{
    return _mm_alignr_epi8(high, low, 8);
}
VQ_SHA512_VEC __m256i sha512VecMiddle(__m256i high, __m256i low) noexcept
{
    return _mm256_alignr_epi8(high, low, 8);
}
// The round constants for two blocks side by side: constants T and T + 1 twice, so that a 256-bit addition
// takes them straight from memory.
struct Sha512RoundsInPairs
{
    alignas(32) std::uint64_t words[160];
};
constexpr Sha512RoundsInPairs sha512RoundsInPairs()
{
    Sha512RoundsInPairs pairs{};
    for (int t = 0; t < 80; t += 2)
    {
        pairs.words[2 * t] = pairs.words[2 * t + 2] = kSha512Rounds[t];
        pairs.words[2 * t + 1] = pairs.words[2 * t + 3] = kSha512Rounds[t + 1];
    }
    return pairs;
}
constexpr Sha512RoundsInPairs kSha512RoundsInPairs = sha512RoundsInPairs();

// Words T and T + 1 plus their round constants, at prepared[T] (one block) or, for two blocks, the first
// block's at prepared[2T] and the second's after them.
VQ_SHA512_VEC void sha512VecPrepare(std::uint64_t* prepared, int t, __m128i words) noexcept
{
    const __m128i constants = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha512Rounds + t));
    _mm_store_si128(reinterpret_cast<__m128i*>(prepared + t), _mm_add_epi64(words, constants));
}
VQ_SHA512_VEC void sha512VecPrepare(std::uint64_t* prepared, int t, __m256i words) noexcept
{
    const __m256i constants = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSha512RoundsInPairs.words + 2 * t));
    _mm256_store_si256(reinterpret_cast<__m256i*>(prepared + 2 * t), _mm256_add_epi64(words, constants));
}

template <int T, typename Vec>
VQ_SHA512_VEC void sha512VecSchedulePair(Vec* pairs, std::uint64_t* prepared) noexcept
{
    constexpr int kPair = T / 2;
    const Vec old16 = pairs[kPair & 7];
    const Vec old15 = sha512VecMiddle(pairs[(kPair - 7) & 7], old16);
    const Vec old7 = sha512VecMiddle(pairs[(kPair - 3) & 7], pairs[(kPair - 4) & 7]);
    const Vec old2 = pairs[(kPair - 1) & 7];
    const Vec s0 = sha512VecXor3(sha512VecRotr(old15, 1), sha512VecRotr8(old15), sha512VecShr(old15, 7));
    const Vec s1 = sha512VecXor3(sha512VecRotr(old2, 19), sha512VecRotr(old2, 61), sha512VecShr(old2, 6));
    const Vec word = sha512VecAdd(sha512VecAdd(old16, s0), sha512VecAdd(old7, s1));
    pairs[kPair & 7] = word;
    sha512VecPrepare(prepared, T, word);
}

// Where round I of a block finds its prepared word: Lane -1 for one block, 0 or 1 for either of two.
template <int I, int Lane>
constexpr int sha512PreparedIndex()
{
    if constexpr (Lane < 0)
        return I;
    else
        return (I / 2) * 4 + 2 * Lane + (I & 1);
}

// One round, in as few dependent steps as the integer units allow. The choice is (e & f) + (~e & g), the two
// halves having no bit in common, so that both join the sum on their own (ANDN makes the second in one step).
// The majority is b ^ ((a ^ b) & (b ^ c)), where b ^ c is the previous round's a ^ b: it arrives in bc and
// leaves holding this round's a ^ b.
template <int I, int Lane>
VQ_SHA512_VEC void sha512VecRound(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& d, std::uint64_t e,
                                  std::uint64_t f, std::uint64_t g, std::uint64_t& h, std::uint64_t& bc,
                                  const std::uint64_t* prepared) noexcept
{
    (void)c;
    const std::uint64_t sum1 = sha2Rotr(e, 14) ^ sha2Rotr(e, 18) ^ sha2Rotr(e, 41);
    const std::uint64_t t1 = h + prepared[sha512PreparedIndex<I, Lane>()] + _andn_u64(e, g) + (e & f) + sum1;
    const std::uint64_t ab = a ^ b;
    const std::uint64_t majority = b ^ (ab & bc);
    const std::uint64_t sum0 = sha2Rotr(a, 28) ^ sha2Rotr(a, 34) ^ sha2Rotr(a, 39);
    d += t1;
    h = t1 + sum0 + majority;
    bc = ab;
}

// Eight rounds of one block and, with Schedule, the schedule step for the words two groups ahead. The eight
// words are named one by one, not kept in an array: the compiler then holds them in registers across the
// groups instead of storing and reloading them between groups.
template <int G, int Lane, bool Schedule, typename Vec>
VQ_SHA512_VEC void sha512VecGroup(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, std::uint64_t& d,
                                  std::uint64_t& e, std::uint64_t& f, std::uint64_t& g, std::uint64_t& h,
                                  std::uint64_t& bc, Vec* pairs, std::uint64_t* prepared) noexcept
{
    constexpr int kFirst = 8 * G;
    if constexpr (Schedule && kFirst + 16 < 80)
    {
        sha512VecSchedulePair<kFirst + 16>(pairs, prepared);
        sha512VecSchedulePair<kFirst + 18>(pairs, prepared);
        sha512VecSchedulePair<kFirst + 20>(pairs, prepared);
        sha512VecSchedulePair<kFirst + 22>(pairs, prepared);
    }
    // The rounds take their words from memory, one addition with its load each, rather than moving them one
    // by one out of the vector registers where the schedule made them (the compiler's choice otherwise).
    __asm__ volatile("" : "+m"(*reinterpret_cast<std::uint64_t(*)[Lane < 0 ? 80 : 160]>(prepared)));
    sha512VecRound<kFirst, Lane>(a, b, c, d, e, f, g, h, bc, prepared);
    sha512VecRound<kFirst + 1, Lane>(h, a, b, c, d, e, f, g, bc, prepared);
    sha512VecRound<kFirst + 2, Lane>(g, h, a, b, c, d, e, f, bc, prepared);
    sha512VecRound<kFirst + 3, Lane>(f, g, h, a, b, c, d, e, bc, prepared);
    sha512VecRound<kFirst + 4, Lane>(e, f, g, h, a, b, c, d, bc, prepared);
    sha512VecRound<kFirst + 5, Lane>(d, e, f, g, h, a, b, c, bc, prepared);
    sha512VecRound<kFirst + 6, Lane>(c, d, e, f, g, h, a, b, bc, prepared);
    sha512VecRound<kFirst + 7, Lane>(b, c, d, e, f, g, h, a, bc, prepared);
}

template <int Lane, bool Schedule, typename Vec, std::size_t... Group>
VQ_SHA512_VEC void sha512VecBlock(std::uint64_t* state, Vec* pairs, std::uint64_t* prepared,
                                  std::index_sequence<Group...>) noexcept
{
    std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
    std::uint64_t bc = b ^ c;
    (sha512VecGroup<static_cast<int>(Group), Lane, Schedule>(a, b, c, d, e, f, g, h, bc, pairs, prepared), ...);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#undef VQ_SHA512_VEC

[[gnu::target("avx2,bmi,bmi2")]] void sha512Avx2Bmi2(std::uint64_t* state, const std::uint8_t* data,
                                                     std::uint64_t blocks) noexcept
{
    const __m128i byteSwap = _mm_set_epi64x(0x08090a0b0c0d0e0fULL, 0x0001020304050607ULL);
    const __m256i byteSwap2 = _mm256_broadcastsi128_si256(byteSwap);
    for (; blocks >= 2; blocks -= 2, data += 256)
    {
        alignas(32) std::uint64_t prepared[160];
        __m256i pairs[8];
        for (int i = 0; i < 8; ++i)
        {
            const __m256i words =
                _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 128 + 16 * i)));
            pairs[i] = _mm256_shuffle_epi8(words, byteSwap2);
            sha512VecPrepare(prepared, 2 * i, pairs[i]);
        }
        sha512VecBlock<0, true>(state, pairs, prepared, std::make_index_sequence<10>{});
        sha512VecBlock<1, false>(state, pairs, prepared, std::make_index_sequence<10>{});
    }
    if (blocks == 1)
    {
        alignas(16) std::uint64_t prepared[80];
        __m128i pairs[8];
        for (int i = 0; i < 8; ++i)
        {
            pairs[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
            sha512VecPrepare(prepared, 2 * i, pairs[i]);
        }
        sha512VecBlock<-1, true>(state, pairs, prepared, std::make_index_sequence<10>{});
    }
}

// Four rounds per SHA256RNDS2 pair; the state travels as the ABEF and CDGH halves the instruction
// works on, and the message schedule is made four words at a time with SHA256MSG1/MSG2.
[[gnu::target("sha,sse4.1,ssse3")]] void sha256Sha(std::uint32_t* state, const std::uint8_t* data,
                                                   std::uint64_t blocks) noexcept
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += 64)
    {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i schedule[4];
        for (int i = 0; i < 4; ++i)
            schedule[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i)
        {
            __m128i words = _mm_add_epi32(schedule[i & 3],
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kSha256Rounds[4 * i])));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
            if (i < 12)
            {
                // W[4i+16..4i+19] from W[4i..4i+15]; its slot held W[4i..4i+3], used just above.
                __m128i next = _mm_sha256msg1_epu32(schedule[i & 3], schedule[(i + 1) & 3]);
                next = _mm_add_epi32(next, _mm_alignr_epi8(schedule[(i + 3) & 3], schedule[(i + 2) & 3], 4));
                schedule[i & 3] = _mm_sha256msg2_epu32(next, schedule[(i + 3) & 3]);
            }
            words = _mm_shuffle_epi32(words, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, words);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

unsigned highestBasicCpuidLeaf() noexcept
{
    return __get_cpuid_max(0, nullptr);
}

#endif

std::atomic<Sha256BlockRoutine> g_sha256Routine{nullptr};
std::atomic<Sha512BlockRoutine> g_sha512Routine{nullptr};

}  // namespace

void sha256BlocksPortable(std::uint32_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept
{
    sha2BlocksBody<std::uint32_t, 64, kSha256Rounds, kSha256Mixing>(state, data, blocks);
}

void sha512BlocksPortable(std::uint64_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept
{
    sha2BlocksBody<std::uint64_t, 80, kSha512Rounds, kSha512Mixing>(state, data, blocks);
}

#ifdef VQ_SHA2_X86
const Sha256BlockRoutine sha256BlocksShaExtensions = &sha256Sha;
const Sha256BlockRoutine sha256BlocksAvx2Bmi2 = &sha256Avx2Bmi2;
const Sha512BlockRoutine sha512BlocksAvx2Bmi2 = &sha512Avx2Bmi2;

bool cpuSupportsShaExtensions() noexcept
{
    if (highestBasicCpuidLeaf() < 7)
        return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 29)) != 0;
}

bool cpuSupportsAvx2Bmi2() noexcept
{
    if (highestBasicCpuidLeaf() < 7)
        return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(1, a, b, c, d);
    if ((c & (1u << 27)) == 0)  // OSXSAVE: XGETBV may be asked
        return false;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 0x6u) != 0x6u)  // the system saves the SSE and AVX registers
        return false;
    __cpuid_count(7, 0, a, b, c, d);
    // AVX2, BMI1 (ANDN) and BMI2 (RORX); no processor has BMI2 without BMI1, but the routines use both.
    return (b & (1u << 5)) != 0 && (b & (1u << 3)) != 0 && (b & (1u << 8)) != 0;
}
#else
const Sha256BlockRoutine sha256BlocksShaExtensions = nullptr;
const Sha256BlockRoutine sha256BlocksAvx2Bmi2 = nullptr;
const Sha512BlockRoutine sha512BlocksAvx2Bmi2 = nullptr;

bool cpuSupportsShaExtensions() noexcept
{
    return false;
}

bool cpuSupportsAvx2Bmi2() noexcept
{
    return false;
}
#endif

Sha256BlockRoutine sha256BlockRoutine() noexcept
{
    Sha256BlockRoutine routine = g_sha256Routine.load(std::memory_order_acquire);
    if (routine != nullptr)
        return routine;
    Sha256BlockRoutine chosen = &sha256BlocksPortable;
    if (cpuSupportsShaExtensions() && sha256BlocksShaExtensions != nullptr)
        chosen = sha256BlocksShaExtensions;
    else if (cpuSupportsAvx2Bmi2() && sha256BlocksAvx2Bmi2 != nullptr)
        chosen = sha256BlocksAvx2Bmi2;
    // Two threads may both choose; they choose the same, and the first one to store wins.
    if (!g_sha256Routine.compare_exchange_strong(routine, chosen, std::memory_order_acq_rel))
        return routine;
    return chosen;
}

Sha512BlockRoutine sha512BlockRoutine() noexcept
{
    Sha512BlockRoutine routine = g_sha512Routine.load(std::memory_order_acquire);
    if (routine != nullptr)
        return routine;
    Sha512BlockRoutine chosen = &sha512BlocksPortable;
    if (cpuSupportsAvx2Bmi2() && sha512BlocksAvx2Bmi2 != nullptr)
        chosen = sha512BlocksAvx2Bmi2;
    if (!g_sha512Routine.compare_exchange_strong(routine, chosen, std::memory_order_acq_rel))
        return routine;
    return chosen;
}

Sha256BlockRoutine exchangeSha256BlockRoutine(Sha256BlockRoutine routine) noexcept
{
    return g_sha256Routine.exchange(routine, std::memory_order_acq_rel);
}

Sha512BlockRoutine exchangeSha512BlockRoutine(Sha512BlockRoutine routine) noexcept
{
    return g_sha512Routine.exchange(routine, std::memory_order_acq_rel);
}

}  // namespace corelib
