/*
 * Imports ML-DSA public keys and checks signatures with them. An import hashes and unpacks the
 * encoded key once into a heap block whose layout depends on the parameter set, and each later
 * check casts that block back by the same set number. A check forms the 64-byte mu, unpacks z, the
 * hints and the challenge, computes A*z - c*t1*2^13 in the NTT domain, rounds the result with the
 * hints and hashes it after mu. The signature holds when that hash equals the challenge it starts
 * with. Malformed input and failed hash calls both end as false.
 */
#include "corelib/pki/mldsa/MLDSAAlgorithm.h"

#include <cstdlib>
#include <cstring>

#include "corelib/pki/hash/Sha3.h"

namespace corelib
{
namespace
{

// q = 2^23 - 2^13 + 1, so a reduced coefficient fits 23 bits and the sum of two cannot overflow
// 32.
constexpr std::int32_t kQ = 8380417;
constexpr int kN = 256;
constexpr int kDroppedBits = 13;

// Traits of one parameter set, passed as P to the templates below so that array sizes and bit
// widths are fixed at compile time. k and l are the row and column counts of A.
struct MlDsa44
{
    static constexpr int k = 4;
    static constexpr int l = 4;
    static constexpr int tau = 39;
    static constexpr int omega = 80;
    static constexpr int challengeBytes = 32;
    // A packed value is gamma1 - z, from 0 to 2 * gamma1 - 1 (here 262143), which takes one bit
    // more than the exponent of gamma1.
    static constexpr int zBits = 18;
    static constexpr std::int32_t gamma1 = 1 << 17;
    // 95232, which makes useHint return 0 to 43; that range is why w1Bits is 6.
    static constexpr std::int32_t gamma2 = (kQ - 1) / 88;
    static constexpr int w1Bits = 6;
    static constexpr std::int32_t beta = 78;
    // 32 bytes of rho plus k * 256 values of 10 bits: 32 + 4 * 320 = 1312.
    static constexpr std::int64_t publicKeyBytes = 1312;
    static constexpr std::int64_t signatureBytes = 2420;
};

struct MlDsa65
{
    static constexpr int k = 6;
    static constexpr int l = 5;
    static constexpr int tau = 49;
    static constexpr int omega = 55;
    static constexpr int challengeBytes = 48;
    static constexpr int zBits = 20;
    static constexpr std::int32_t gamma1 = 1 << 19;
    // 261888, which limits useHint to 0 to 15, hence 4 bits in w1Bits.
    static constexpr std::int32_t gamma2 = (kQ - 1) / 32;
    static constexpr int w1Bits = 4;
    static constexpr std::int32_t beta = 196;
    static constexpr std::int64_t publicKeyBytes = 1952;
    static constexpr std::int64_t signatureBytes = 3309;
};

struct MlDsa87
{
    static constexpr int k = 8;
    static constexpr int l = 7;
    static constexpr int tau = 60;
    static constexpr int omega = 75;
    static constexpr int challengeBytes = 64;
    static constexpr int zBits = 20;
    static constexpr std::int32_t gamma1 = 1 << 19;
    static constexpr std::int32_t gamma2 = (kQ - 1) / 32;
    static constexpr int w1Bits = 4;
    static constexpr std::int32_t beta = 120;
    static constexpr std::int64_t publicKeyBytes = 2592;
    static constexpr std::int64_t signatureBytes = 4627;
};

// Ties the sizes to the layout that verifyCore walks: challenge, packed z, omega position bytes, k
// end indices. Here 32 + 2304 + 80 + 4 = 2420.
static_assert(MlDsa44::challengeBytes + MlDsa44::l * 32 * MlDsa44::zBits + MlDsa44::omega + MlDsa44::k ==
              MlDsa44::signatureBytes);
static_assert(MlDsa65::challengeBytes + MlDsa65::l * 32 * MlDsa65::zBits + MlDsa65::omega + MlDsa65::k ==
              MlDsa65::signatureBytes);
static_assert(MlDsa87::challengeBytes + MlDsa87::l * 32 * MlDsa87::zBits + MlDsa87::omega + MlDsa87::k ==
              MlDsa87::signatureBytes);

// The expanded public key: rho, t1 and tr = SHAKE256(encoded key, 64).
template <int K>
struct ExpandedKey
{
    std::uint8_t rho[32];
    // Raw 10-bit values; verifyCore shifts and transforms them on each check.
    std::uint32_t t1[K][kN];
    std::uint8_t tr[64];
};

using Poly = std::uint32_t[kN];

std::uint32_t mulMod(std::uint32_t a, std::uint32_t b) noexcept
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(a) * b % kQ);
}

// a * b / 2^32 mod q (Montgomery), in [0, q) for a and b in [0, q).
std::uint32_t montgomeryMul(std::uint32_t a, std::uint32_t b) noexcept
{
    constexpr std::uint32_t kQInverse = 58728449;  // q^-1 mod 2^32
    const auto product = static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * b);
    const auto t = static_cast<std::int32_t>(static_cast<std::uint32_t>(product) * kQInverse);
    // t * q agrees with the product in the low 32 bits, so the difference is a multiple of 2^32
    // and the shift loses nothing. The quotient lies strictly between -q and q, so one conditional
    // addition is enough.
    const std::int64_t reduced = (product - static_cast<std::int64_t>(t) * kQ) >> 32;
    return static_cast<std::uint32_t>(reduced < 0 ? reduced + kQ : reduced);
}

// Both inputs must be below q: the sum is then under 2q and one subtraction reduces it.
std::uint32_t addMod(std::uint32_t a, std::uint32_t b) noexcept
{
    const std::uint32_t sum = a + b;
    return sum >= static_cast<std::uint32_t>(kQ) ? sum - kQ : sum;
}

std::uint32_t subMod(std::uint32_t a, std::uint32_t b) noexcept
{
    // Adding q before subtracting b keeps the unsigned value from wrapping: 3 - 5 gives 8380415.
    return a >= b ? a - b : a + kQ - b;
}

std::uint32_t toMod(std::int64_t value) noexcept
{
    // The remainder takes the sign of the dividend, so -1 stays -1 here and is lifted to q - 1
    // below.
    const std::int64_t reduced = value % kQ;
    return static_cast<std::uint32_t>(reduced < 0 ? reduced + kQ : reduced);
}

// zeta^bitreverse8(i) for the root of unity 1753, times 2^32 mod q so that a Montgomery product with one
// is the plain product.
struct Zetas
{
    std::uint32_t value[kN];
};

Zetas buildZetas() noexcept
{
    Zetas z{};
    for (int i = 0; i < kN; ++i)
    {
        // Reverses the eight bits of i: 1 becomes 128 and 3 becomes 192.
        int reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            reversed |= ((i >> bit) & 1) << (7 - bit);
        std::uint32_t power = 1;
        for (int e = 0; e < reversed; ++e)
            power = mulMod(power, 1753);
        z.value[i] = static_cast<std::uint32_t>((static_cast<std::uint64_t>(power) << 32) % kQ);
    }
    return z;
}

const Zetas& zetas() noexcept
{
    // A local static is initialised once even when several threads arrive together, which parallel
    // checks depend on.
    static const Zetas kZetas = buildZetas();
    return kZetas;
}

// Forward transform in place; input and output lie in [0, q). The layers use table entries 1 to
// 255 in rising order, one per block, and entry 0 is not used.
void ntt(Poly w) noexcept
{
    const Zetas& z = zetas();
    int m = 0;
    for (int len = 128; len >= 1; len /= 2)
    {
        for (int start = 0; start < kN; start += 2 * len)
        {
            const std::uint32_t zeta = z.value[++m];
            for (int j = start; j < start + len; ++j)
            {
                // The plain product, since the table carries the factor 2^32. It is taken before
                // either half is overwritten.
                const std::uint32_t t = montgomeryMul(zeta, w[j + len]);
                w[j + len] = subMod(w[j], t);
                w[j] = addMod(w[j], t);
            }
        }
    }
}

// Undoes ntt by running its layers backwards with entries 255 down to 1. The input is expected to
// carry the 2^-32 of one Montgomery product; applied straight after ntt, it would return the
// polynomial times 2^32.
void inverseNtt(Poly w) noexcept
{
    const Zetas& z = zetas();
    int m = kN;
    for (int len = 1; len < kN; len *= 2)
    {
        for (int start = 0; start < kN; start += 2 * len)
        {
            // The negated root serves as the inverse one, because 1753^256 is -1 mod q.
            const std::uint32_t zeta = kQ - z.value[--m];
            for (int j = start; j < start + len; ++j)
            {
                const std::uint32_t t = w[j];
                w[j] = addMod(t, w[j + len]);
                w[j + len] = montgomeryMul(zeta, subMod(t, w[j + len]));
            }
        }
    }
    // 2^64 / 256 mod q: divides by 256 and takes out the 2^-32 that the Montgomery products of the
    // pointwise multiplication left.
    for (int j = 0; j < kN; ++j)
        w[j] = montgomeryMul(w[j], 41978);
}

// Entry (row, column) of A in the NTT domain, by rejection from SHAKE128(rho || column || row).
bool sampleMatrixEntry(Poly out, const std::uint8_t* rho, int row, int column) noexcept
{
    KeccakContext context;
    std::memset(&context, 0, sizeof(context));
    const std::uint8_t indices[2] = {static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)};
    if (shake128Init(&context) != 0 || sha3Update(&context, rho, 32) != 0 || sha3Update(&context, indices, 2) != 0)
        return false;
    // The SHAKE128 rate, and a multiple of 3: a block gives 56 whole candidates and none straddles
    // two blocks.
    std::uint8_t block[168];
    int count = 0;
    while (count < kN)
    {
        if (shakeSqueeze(&context, block, sizeof(block)) != 0)
            return false;
        for (int i = 0; i + 3 <= 168 && count < kN; i += 3)
        {
            const std::uint32_t candidate = block[i] | (std::uint32_t{block[i + 1]} << 8) |
                                            (std::uint32_t{static_cast<std::uint8_t>(block[i + 2] & 0x7F)} << 16);
            // Candidates have 23 bits, so 8191 of the 8388608 possible values are too large. They
            // are dropped rather than reduced, which keeps the accepted ones uniform.
            if (candidate < static_cast<std::uint32_t>(kQ))
                out[count++] = candidate;
        }
    }
    return true;
}

// The challenge polynomial: tau coefficients of +-1, from SHAKE256 of the whole commitment hash.
template <typename P>
bool sampleInBall(std::int32_t* c, const std::uint8_t* challenge) noexcept
{
    KeccakContext context;
    std::memset(&context, 0, sizeof(context));
    if (shake256Init(&context) != 0 || sha3Update(&context, challenge, P::challengeBytes) != 0)
        return false;
    std::uint8_t block[136];
    if (shakeSqueeze(&context, block, sizeof(block)) != 0)
        return false;
    // The first 8 bytes give 64 sign bits, enough for the largest tau of 60, so positions are read
    // from byte 8 on.
    std::uint64_t signs = 0;
    for (int i = 0; i < 8; ++i)
        signs |= std::uint64_t{block[i]} << (8 * i);
    int position = 8;
    for (int i = 0; i < kN; ++i)
        c[i] = 0;
    // Step i picks a j in 0 to i, moves the coefficient at j to i and puts a new +-1 at j, so
    // exactly tau coefficients end up non-zero. With tau 39, i runs from 217 to 255.
    for (int i = kN - P::tau; i < kN; ++i)
    {
        int j = 0;
        do
        {
            if (position == 136)
            {
                if (shakeSqueeze(&context, block, sizeof(block)) != 0)
                    return false;
                position = 0;
            }
            j = block[position++];
        } while (j > i);
        // The copy has to come before the write: when j equals i it changes nothing, and the next
        // line still sets the coefficient.
        c[i] = c[j];
        c[j] = (signs & 1) != 0 ? -1 : 1;
        signs >>= 1;
    }
    return true;
}

// Bits [offset, offset + width) of a little-endian bit string, width at most 24; reads only the bytes that
// hold them.
std::uint32_t readBits(const std::uint8_t* bytes, std::uint64_t offset, int width) noexcept
{
    const std::uint8_t* at = bytes + offset / 8;
    const auto shift = static_cast<int>(offset % 8);
    // Offset 10 and width 10 give shift 2 and count 2: bytes 1 and 2 are read, and bits 10 to 19
    // of the string remain after the shift and mask.
    const int count = (shift + width + 7) / 8;
    std::uint32_t window = 0;
    for (int i = 0; i < count; ++i)
        window |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return (window >> shift) & ((std::uint32_t{1} << width) - 1);
}

// ORs a value of width bits (at most 24) in at a bit offset of a zeroed little-endian bit string.
void writeBits(std::uint8_t* bytes, std::uint64_t offset, int width, std::uint32_t value) noexcept
{
    std::uint8_t* at = bytes + offset / 8;
    const auto shift = static_cast<int>(offset % 8);
    const int count = (shift + width + 7) / 8;
    // The value must already fit in width bits; higher bits are not masked and could spill into
    // the next field.
    const std::uint32_t window = value << shift;
    for (int i = 0; i < count; ++i)
        at[i] = static_cast<std::uint8_t>(at[i] | (window >> (8 * i)));
}

// The hint bits: per polynomial, strictly increasing positions up to an end index that never goes back;
// the unused tail of the position bytes must be zero.
template <typename P>
bool unpackHints(std::uint8_t (*h)[kN], const std::uint8_t* y) noexcept
{
    std::memset(h, 0, sizeof(std::uint8_t) * P::k * kN);
    int index = 0;
    for (int i = 0; i < P::k; ++i)
    {
        // The last k bytes are running end indices: ends 2, 2, 5 give polynomial 0 the positions 0
        // and 1, polynomial 1 none and polynomial 2 the positions 2 to 4. The bound omega keeps
        // index inside the position bytes.
        const int end = y[P::omega + i];
        if (end < index || end > P::omega)
            return false;
        const int first = index;
        while (index < end)
        {
            // Compared only within one polynomial. Refusing repeats and steps back leaves one
            // accepted encoding for a set of hints.
            if (index > first && y[index - 1] >= y[index])
                return false;
            h[i][y[index]] = 1;
            ++index;
        }
    }
    for (int i = index; i < P::omega; ++i)
    {
        if (y[i] != 0)
            return false;
    }
    return true;
}

// Splits r into r1 * alpha + r0 with r0 in (-gamma2, gamma2] and returns r1, moved by the hint one
// step up for a positive r0 and one down otherwise, modulo m. With gamma2 95232, r = 100000 gives
// r0 = -90464 and r1 = 1, so a hint returns 0.
template <typename P>
std::uint32_t useHint(std::uint32_t r, bool hint) noexcept
{
    constexpr std::int32_t alpha = 2 * P::gamma2;
    constexpr std::int32_t m = (kQ - 1) / alpha;
    const auto rPlus = static_cast<std::int32_t>(r);
    std::int32_t r0 = rPlus % alpha;
    if (r0 > P::gamma2)
        r0 -= alpha;
    std::int32_t r1 = 0;
    // The topmost values would give r1 = m, one past the range, and wrap to 0 instead. For r = q -
    // 1, r0 goes from 0 to -1, so a hint returns m - 1.
    if (rPlus - r0 == kQ - 1)
    {
        r1 = 0;
        r0 -= 1;
    }
    else
    {
        r1 = (rPlus - r0) / alpha;
    }
    if (!hint)
        return static_cast<std::uint32_t>(r1);
    if (r0 > 0)
        return static_cast<std::uint32_t>((r1 + 1) % m);
    return static_cast<std::uint32_t>((r1 - 1 + m) % m);
}

template <typename P>
bool verifyCore(const ExpandedKey<P::k>& key, const std::uint8_t* mu, const std::uint8_t* signature,
                std::int64_t length) noexcept
{
    // The pointers and bit offsets below assume this exact length, so it is checked before
    // anything is read.
    if (length != P::signatureBytes)
        return false;
    const std::uint8_t* challenge = signature;
    const std::uint8_t* packedZ = signature + P::challengeBytes;
    const std::uint8_t* hintBytes = packedZ + P::l * 32 * P::zBits;

    std::uint32_t z[P::l][kN];
    for (int s = 0; s < P::l; ++s)
    {
        for (int i = 0; i < kN; ++i)
        {
            const std::uint64_t offset = static_cast<std::uint64_t>((s * kN + i) * P::zBits);
            const std::int32_t value = P::gamma1 - static_cast<std::int32_t>(readBits(packedZ, offset, P::zBits));
            const std::int32_t magnitude = value < 0 ? -value : value;
            // With gamma1 131072 and beta 78, the largest accepted magnitude is 130993.
            if (magnitude >= P::gamma1 - P::beta)
                return false;
            z[s][i] = toMod(value);
        }
        ntt(z[s]);
    }
    std::uint8_t hints[P::k][kN];
    if (!unpackHints<P>(hints, hintBytes))
        return false;
    std::int32_t c[kN];
    if (!sampleInBall<P>(c, challenge))
        return false;
    std::uint32_t cHat[kN];
    // Turns -1 into q - 1, as ntt works on values in [0, q).
    for (int i = 0; i < kN; ++i)
        cHat[i] = toMod(c[i]);
    ntt(cHat);

    // Zeroed because writeBits ORs into it.
    std::uint8_t w1Encoded[P::k * kN * P::w1Bits / 8] = {};
    for (int r = 0; r < P::k; ++r)
    {
        std::uint32_t accumulator[kN] = {};
        std::uint32_t entry[kN];
        for (int s = 0; s < P::l; ++s)
        {
            // A is regenerated entry by entry, at the cost of k * l SHAKE128 runs per check, so
            // only one entry is held at a time.
            if (!sampleMatrixEntry(entry, key.rho, r, s))
                return false;
            for (int i = 0; i < kN; ++i)
                accumulator[i] = addMod(accumulator[i], montgomeryMul(entry[i], z[s][i]));
        }
        // The shifted value stays in range for ntt: at most 1023 * 8192 = 8380416, which is q - 1.
        for (int i = 0; i < kN; ++i)
            entry[i] = key.t1[r][i] << kDroppedBits;
        ntt(entry);
        // Both terms carry the same 2^-32 from their Montgomery products, so they can be
        // subtracted before inverseNtt removes it.
        for (int i = 0; i < kN; ++i)
            accumulator[i] = subMod(accumulator[i], montgomeryMul(cHat[i], entry[i]));
        inverseNtt(accumulator);
        for (int i = 0; i < kN; ++i)
        {
            const std::uint64_t offset = static_cast<std::uint64_t>((r * kN + i) * P::w1Bits);
            writeBits(w1Encoded, offset, P::w1Bits, useHint<P>(accumulator[i], hints[r][i] != 0));
        }
    }

    KeccakContext context;
    std::memset(&context, 0, sizeof(context));
    std::uint8_t recomputed[P::challengeBytes];
    if (shake256Init(&context) != 0 || sha3Update(&context, mu, 64) != 0 ||
        sha3Update(&context, w1Encoded, sizeof(w1Encoded)) != 0 ||
        shakeSqueeze(&context, recomputed, sizeof(recomputed)) != 0)
        return false;
    return std::memcmp(recomputed, challenge, sizeof(recomputed)) == 0;
}

template <typename P>
bool computeMu(const ExpandedKey<P::k>& key, bool domainSeparated, const ByteArray& message, const ByteArray& context,
               const ByteArray& preHashOid, std::uint8_t* mu) noexcept
{
    // The length has to fit the single prefix byte, where 256 would read as 0.
    if (context.GetLength() > 255)
        return false;
    KeccakContext hash;
    std::memset(&hash, 0, sizeof(hash));
    if (shake256Init(&hash) != 0 || sha3Update(&hash, key.tr, sizeof(key.tr)) != 0)
        return false;
    if (domainSeparated)
    {
        const std::uint8_t prefix[2] = {static_cast<std::uint8_t>(preHashOid.IsEmpty() ? 0 : 1),
                                        static_cast<std::uint8_t>(context.GetLength())};
        if (sha3Update(&hash, prefix, 2) != 0)
            return false;
        if (!context.IsEmpty() &&
            sha3Update(&hash, context.GetData(), static_cast<std::uint64_t>(context.GetLength())) != 0)
            return false;
        if (!preHashOid.IsEmpty() &&
            sha3Update(&hash, preHashOid.GetData(), static_cast<std::uint64_t>(preHashOid.GetLength())) != 0)
            return false;
    }
    if (!message.IsEmpty() &&
        sha3Update(&hash, message.GetData(), static_cast<std::uint64_t>(message.GetLength())) != 0)
        return false;
    return shakeSqueeze(&hash, mu, 64) == 0;
}

template <typename P>
bool verifyWith(const void* expanded, const ByteArray& message, const ByteArray& signature,
                const MlDsaParams& options) noexcept
{
    // The block carries no tag, so P must be the set it was expanded with.
    const auto& key = *static_cast<const ExpandedKey<P::k>*>(expanded);
    std::uint8_t mu[64];
    if (options.externalMu)
    {
        // domainSeparated is true by default, so a caller passing mu must clear it as well. The
        // length test guards the copy below.
        if (options.domainSeparated || message.GetLength() != 64)
            return false;
        std::memcpy(mu, message.GetData(), sizeof(mu));
    }
    else if (!computeMu<P>(key, options.domainSeparated, message, options.context, options.preHashOid, mu))
    {
        return false;
    }
    return verifyCore<P>(key, mu, signature.GetData(), signature.GetLength());
}

// The caller must have checked the length: t1 is read up to byte 32 + k * 320. The block comes
// from calloc, so release can free it without knowing the set.
template <typename P>
void* expandKey(const ByteArray& encoded) noexcept
{
    auto* key = static_cast<ExpandedKey<P::k>*>(std::calloc(1, sizeof(ExpandedKey<P::k>)));
    if (key == nullptr)
        return nullptr;
    const std::uint8_t* bytes = encoded.GetData();
    KeccakContext hash;
    std::memset(&hash, 0, sizeof(hash));
    if (shake256Init(&hash) != 0 || sha3Update(&hash, bytes, static_cast<std::uint64_t>(encoded.GetLength())) != 0 ||
        shakeSqueeze(&hash, key->tr, sizeof(key->tr)) != 0)
    {
        std::free(key);
        return nullptr;
    }
    std::memcpy(key->rho, bytes, sizeof(key->rho));
    for (int r = 0; r < P::k; ++r)
    {
        // Rows follow each other without gaps: row 1 starts at bit 2560, byte 320 after rho.
        for (int i = 0; i < kN; ++i)
            key->t1[r][i] = readBits(bytes + 32, static_cast<std::uint64_t>((r * kN + i) * 10), 10);
    }
    return key;
}

std::int64_t publicKeyBytesOf(std::uint32_t parameterSet) noexcept
{
    switch (parameterSet)
    {
    case MLDSAAlgorithm::kMlDsa44:
        return MlDsa44::publicKeyBytes;
    case MLDSAAlgorithm::kMlDsa65:
        return MlDsa65::publicKeyBytes;
    case MLDSAAlgorithm::kMlDsa87:
        return MlDsa87::publicKeyBytes;
    default:
        // Callers take a negative size as the sign of an unknown set.
        return -1;
    }
}

}  // namespace

MLDSAAlgorithm::~MLDSAAlgorithm()
{
    release();
}

void MLDSAAlgorithm::release() noexcept
{
    std::free(m_expanded);
    m_expanded = nullptr;
    m_keySize = 0;
}

bool MLDSAAlgorithm::IsLegalKeySize(std::int32_t size) const noexcept
{
    return size == publicKeyBytesOf(m_parameterSet);
}

bool MLDSAAlgorithm::ImportKey(const ByteArray& encodedKey) noexcept
{
    // Done before the checks, so a refused import leaves no key instead of the old one.
    release();
    // The length is bounded before the cast, so a huge one cannot be narrowed into a legal size.
    if (publicKeyBytesOf(m_parameterSet) < 0 || !encodedKey.HasBuffer() || encodedKey.GetLength() > 0x7FFFFFFF ||
        !IsLegalKeySize(static_cast<std::int32_t>(encodedKey.GetLength())))
        return false;
    switch (m_parameterSet)
    {
    case kMlDsa44:
        m_expanded = expandKey<MlDsa44>(encodedKey);
        break;
    case kMlDsa65:
        m_expanded = expandKey<MlDsa65>(encodedKey);
        break;
    // Only kMlDsa87 arrives here, as unknown sets were refused above.
    default:
        m_expanded = expandKey<MlDsa87>(encodedKey);
        break;
    }
    return m_expanded != nullptr && SetKeySize(static_cast<std::int32_t>(encodedKey.GetLength()));
}

bool MLDSAAlgorithm::Verify(const ByteArray& message, const ByteArray& signature,
                            const MlDsaParams& options) const noexcept
{
    if (!HasKey() || !signature.HasBuffer())
        return false;
    // The set number must still be the one used at import, since it alone decides how m_expanded
    // is read.
    switch (m_parameterSet)
    {
    case kMlDsa44:
        return verifyWith<MlDsa44>(m_expanded, message, signature, options);
    case kMlDsa65:
        return verifyWith<MlDsa65>(m_expanded, message, signature, options);
    case kMlDsa87:
        return verifyWith<MlDsa87>(m_expanded, message, signature, options);
    default:
        return false;
    }
}

CountedPtr<MLDSAAlgorithm> createMlDsaAlgorithm(std::uint32_t parameterSet) noexcept
{
    if (publicKeyBytesOf(parameterSet) < 0)
        return {};
    CountedPtr<MLDSAAlgorithm> made = MakeCounted<MLDSAAlgorithm>();
    if (made)
        made->SetParameterSet(parameterSet);
    return made;
}

}  // namespace corelib
