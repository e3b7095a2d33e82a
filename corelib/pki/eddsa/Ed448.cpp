/*
 * Checks Ed448 signatures with its own field, point and scalar arithmetic. Verification bounds S,
 * decodes A and R, hashes R, A and the message into a challenge k reduced modulo the group order,
 * then evaluates the curve equation in one pass over signed digits of k and S. Field elements stay
 * loosely reduced between operations and get their unique form just for encoding and comparison.
 * The shared state is a table of base point multiples, built on first use.
 */
#include "corelib/pki/eddsa/Ed448.h"

#include <cstring>

#include "corelib/pki/eddsa/SlidingWindowDigits.h"
#include "corelib/pki/hash/Sha3.h"

namespace corelib
{
namespace
{
namespace e448
{

using u128 = unsigned __int128;
constexpr std::uint64_t kMask56 = (std::uint64_t{1} << 56) - 1;

// An integer modulo p = 2^448 - 2^224 - 1 in eight 56-bit limbs; 2^448 = 2^224 + 1 folds the excess of
// the top limb into limbs 0 and 4. Operations leave limbs below 2^57.
struct Fe
{
    // The value is the sum of v[i] * 2^(56i), so limb 4 starts at bit 224. One value can have
    // several limb forms.
    std::uint64_t v[8];
};

// A single carry pass. Limb 7 is folded first so that the chain also carries what it added; limb 7
// takes the last carry unmasked and may end slightly above 2^56.
void feWeakReduce(Fe& h) noexcept
{
    const std::uint64_t top = h.v[7] >> 56;
    h.v[7] &= kMask56;
    h.v[4] += top;
    h.v[0] += top;
    for (int i = 0; i < 7; ++i)
    {
        h.v[i + 1] += h.v[i] >> 56;
        h.v[i] &= kMask56;
    }
}

Fe feSmall(std::uint64_t value) noexcept
{
    Fe h{};
    h.v[0] = value;
    return h;
}

Fe feAdd(const Fe& f, const Fe& g) noexcept
{
    Fe h;
    for (int i = 0; i < 8; ++i)
        h.v[i] = f.v[i] + g.v[i];
    feWeakReduce(h);
    return h;
}

// f - g with 2p added first.
Fe feSub(const Fe& f, const Fe& g) noexcept
{
    // The constants are the limbs of 2p: 2 * (2^56 - 1), and 2 * (2^56 - 2) for limb 4. They
    // exceed the limbs of a reduced g, so no unsigned difference wraps.
    Fe h;
    for (int i = 0; i < 8; ++i)
        h.v[i] = f.v[i] + (i == 4 ? 0x1FFFFFFFFFFFFFC : 0x1FFFFFFFFFFFFFE) - g.v[i];
    feWeakReduce(h);
    return h;
}

Fe feNeg(const Fe& f) noexcept
{
    return feSub(feSmall(0), f);
}

// Schoolbook product: a column sums up to eight products, below 2^117 for limbs under 2^57, so 128
// bits hold it and the folds.
Fe feMul(const Fe& a, const Fe& b) noexcept
{
    u128 c[16] = {};
    for (int i = 0; i < 8; ++i)
    {
        for (int j = 0; j < 8; ++j)
            c[i + j] += u128(a.v[i]) * b.v[j];
    }
    // 2^(448 + 56m) = 2^(56m) * (2^224 + 1); from the top down, so that a fold into limbs 8..11 is folded
    // again.
    for (int i = 15; i >= 8; --i)
    {
        // Column 12, for example, has weight 2^(448 + 224): it goes to columns 4 and 8, and column
        // 8 later passes it on to 0 and 4.
        c[i - 8] += c[i];
        c[i - 4] += c[i];
    }
    for (int i = 0; i < 7; ++i)
    {
        c[i + 1] += c[i] >> 56;
        c[i] &= kMask56;
    }
    // This carry has weight 2^448 and returns to limbs 0 and 4, which can then far exceed 56 bits;
    // the two single carries below bring them back.
    const u128 top = c[7] >> 56;
    c[7] &= kMask56;
    c[0] += top;
    c[4] += top;
    Fe h;
    for (int i = 0; i < 8; ++i)
        h.v[i] = static_cast<std::uint64_t>(c[i]);
    h.v[1] += h.v[0] >> 56;
    h.v[0] &= kMask56;
    h.v[5] += h.v[4] >> 56;
    h.v[4] &= kMask56;
    return h;
}

Fe feSquare(const Fe& a) noexcept
{
    return feMul(a, a);
}

// The value fully reduced below p, in 56-bit limbs.
Fe feStrong(const Fe& f) noexcept
{
    Fe h = f;
    // Three passes: a carry out of the top limb can come back once more before all limbs are below 2^56.
    feWeakReduce(h);
    feWeakReduce(h);
    feWeakReduce(h);
    // Subtracts p and keeps the result unless it borrows, so p itself becomes 0. The value is
    // below 2^448, less than 2p, so one subtraction is enough and a second round ends in a borrow.
    for (int round = 0; round < 2; ++round)
    {
        Fe t;
        std::int64_t borrow = 0;
        for (int i = 0; i < 8; ++i)
        {
            const std::int64_t limb =
                (i == 4 ? static_cast<std::int64_t>(kMask56 - 1) : static_cast<std::int64_t>(kMask56));
            const std::int64_t difference = static_cast<std::int64_t>(h.v[i]) - limb + borrow;
            t.v[i] = static_cast<std::uint64_t>(difference) & kMask56;
            borrow = difference >> 56;
        }
        if (borrow < 0)
            break;
        h = t;
    }
    return h;
}

void feToBytes(std::uint8_t* out, const Fe& f) noexcept
{
    const Fe h = feStrong(f);
    for (int i = 0; i < 56; ++i)
        out[i] = static_cast<std::uint8_t>(h.v[i / 7] >> (8 * (i % 7)));
}

// Takes values up to 2^448 - 1 unreduced; pointDecode detects those not below p by encoding them
// again.
Fe feFromBytes(const std::uint8_t* in) noexcept
{
    Fe h{};
    for (int i = 0; i < 56; ++i)
        h.v[i / 7] |= std::uint64_t{in[i]} << (8 * (i % 7));
    return h;
}

// Reduces both sides first, as equal values may differ in their limbs, such as p and 0.
bool feEqual(const Fe& f, const Fe& g) noexcept
{
    const Fe a = feStrong(f);
    const Fe b = feStrong(g);
    for (int i = 0; i < 8; ++i)
    {
        if (a.v[i] != b.v[i])
            return false;
    }
    return true;
}

bool feIsZero(const Fe& f) noexcept
{
    return feEqual(f, feSmall(0));
}

// Square-and-multiply from the top bit down. The branch follows the exponent, which is a public
// constant where it is called.
Fe fePow(const Fe& z, const std::uint8_t* exponent) noexcept
{
    Fe result = feSmall(1);
    for (int bit = 447; bit >= 0; --bit)
    {
        result = feSquare(result);
        if (((exponent[bit / 8] >> (bit % 8)) & 1) != 0)
            result = feMul(result, z);
    }
    return result;
}

// (p - 3) / 4 and p - 2, little-endian.
constexpr std::uint8_t kInverseRootExponent[56] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F};
constexpr std::uint8_t kInvertExponent[56] = {
    0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The base point of RFC 8032 section 5.2, encoded.
constexpr std::uint8_t kBaseEncoding[57] = {
    0x14, 0xFA, 0x30, 0xF2, 0x5B, 0x79, 0x08, 0x98, 0xAD, 0xC8, 0xD7, 0x4E, 0x2C, 0x13, 0xBD, 0xFD, 0xC4, 0x39, 0x7C,
    0xE6, 0x1C, 0xFF, 0xD3, 0x3A, 0xD7, 0xC2, 0xA0, 0x05, 0x1E, 0x9C, 0x78, 0x87, 0x40, 0x98, 0xA3, 0x6C, 0x73, 0x73,
    0xEA, 0x4B, 0x62, 0xC7, 0xC9, 0x56, 0x37, 0x20, 0x76, 0x88, 0x24, 0xBC, 0xB6, 0x6E, 0x71, 0x46, 0x3F, 0x69, 0x00};

// The group order L = 2^446 - 13818066809895115352007386748515426880336692474882178609894547503885.
constexpr std::uint64_t kOrder[7] = {0x2378C292AB5844F3, 0x216CC2728DC58F55, 0xC44EDB49AED63690, 0xFFFFFFFF7CCA23E9,
                                     0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x3FFFFFFFFFFFFFFF};

// d = -39081 of x^2 + y^2 = 1 + d x^2 y^2.
constexpr std::uint64_t kMinusD = 39081;

// Extended coordinates on the Ed448 curve: x = X/Z, y = Y/Z, x*y = T/Z.
struct Point
{
    // T must stay equal to XY/Z: pointAdd reads it, while pointDouble ignores it but still has to
    // produce it.
    Fe X;
    Fe Y;
    Fe Z;
    Fe T;
};

Point pointIdentity() noexcept
{
    return Point{feSmall(0), feSmall(1), feSmall(1), feSmall(0)};
}

// Complete addition: d is not a square, so no input pair is exceptional.
Point pointAdd(const Point& p, const Point& q) noexcept
{
    // c is d * T1 * T2, formed with 39081 and then negated; e is X1*Y2 + Y1*X2, obtained from one
    // product by taking off a and b.
    const Fe a = feMul(p.X, q.X);
    const Fe b = feMul(p.Y, q.Y);
    const Fe c = feNeg(feMul(feMul(p.T, q.T), feSmall(kMinusD)));
    const Fe d = feMul(p.Z, q.Z);
    const Fe e = feSub(feSub(feMul(feAdd(p.X, p.Y), feAdd(q.X, q.Y)), a), b);
    const Fe f = feSub(d, c);
    const Fe g = feAdd(d, c);
    const Fe h = feSub(b, a);
    return Point{feMul(e, f), feMul(g, h), feMul(f, g), feMul(e, h)};
}

Point pointDouble(const Point& p) noexcept
{
    const Fe a = feSquare(p.X);
    const Fe b = feSquare(p.Y);
    const Fe zz = feSquare(p.Z);
    const Fe c = feAdd(zz, zz);
    const Fe e = feSub(feSub(feSquare(feAdd(p.X, p.Y)), a), b);
    const Fe g = feAdd(a, b);
    const Fe f = feSub(g, c);
    const Fe h = feSub(a, b);
    return Point{feMul(e, f), feMul(g, h), feMul(f, g), feMul(e, h)};
}

Point pointNegate(const Point& p) noexcept
{
    // The negative of (x, y) is (-x, y), so T changes sign together with X.
    return Point{feNeg(p.X), p.Y, p.Z, feNeg(p.T)};
}

// Decodes 57 bytes; refuses stray bits in the last byte, y not below p, a y without x, and x = 0.
bool pointDecode(Point& out, const std::uint8_t* encoding) noexcept
{
    if ((encoding[56] & 0x7F) != 0)
        return false;
    const Fe y = feFromBytes(encoding);
    std::uint8_t canonical[56];
    feToBytes(canonical, y);
    if (std::memcmp(canonical, encoding, 56) != 0)
        return false;
    // The curve equation gives x^2 = (1 - y^2) / (1 + 39081 y^2), here num over den.
    const Fe yy = feSquare(y);
    const Fe num = feSub(feSmall(1), yy);
    const Fe den = feAdd(feSmall(1), feMul(yy, feSmall(kMinusD)));
    const Fe product = feMul(num, den);
    // p is 3 modulo 4, so this power is a root of 1 / (num * den) if one exists. Then x = num *
    // root satisfies x^2 = num / den without a separate inversion.
    const Fe root = fePow(product, kInverseRootExponent);
    // root^2 = 1 / (num * den) only when num * den is a non-zero square; num = 0 (x = 0) fails here.
    if (!feEqual(feMul(product, feSquare(root)), feSmall(1)))
        return false;
    Fe x = feMul(num, root);
    std::uint8_t xBytes[56];
    feToBytes(xBytes, x);
    // The encoding's top bit is the parity of x. As p is odd, x and p - x differ in parity, so
    // negation selects the other root.
    if ((xBytes[0] & 1) != (encoding[56] >> 7))
        x = feNeg(x);
    out = Point{x, y, feSmall(1), feMul(x, y)};
    return true;
}

// value (count little-endian bytes) modulo L.
void reduceModOrder(std::uint64_t* out, const std::uint8_t* value, int count) noexcept
{
    // Binary long division: r is below L before each step, so 2r + bit is below 2L, fits in 448
    // bits and needs at most one subtraction.
    std::uint64_t r[7] = {};
    for (int bit = 8 * count - 1; bit >= 0; --bit)
    {
        for (int i = 6; i > 0; --i)
            r[i] = (r[i] << 1) | (r[i - 1] >> 63);
        r[0] = (r[0] << 1) | ((value[bit / 8] >> (bit % 8)) & 1);
        std::uint64_t t[7];
        std::uint64_t borrow = 0;
        for (int i = 0; i < 7; ++i)
        {
            const u128 difference = u128(r[i]) - kOrder[i] - borrow;
            t[i] = static_cast<std::uint64_t>(difference);
            // A negative difference wraps in 128 bits and sets bit 64, the borrow for the next
            // word.
            borrow = static_cast<std::uint64_t>(difference >> 64) & 1;
        }
        if (borrow == 0)
            std::memcpy(r, t, sizeof(r));
    }
    std::memcpy(out, r, sizeof(r));
}

bool isBelowOrder(const std::uint8_t* s) noexcept
{
    // order[56] stays 0, so a non-zero last byte of S is refused. The highest differing byte
    // decides, and S equal to L is refused too.
    std::uint8_t order[57] = {};
    for (int i = 0; i < 56; ++i)
        order[i] = static_cast<std::uint8_t>(kOrder[i / 8] >> (8 * (i % 8)));
    for (int i = 56; i >= 0; --i)
    {
        if (s[i] != order[i])
            return s[i] < order[i];
    }
    return false;
}

// Two digits more than the 446 bits of a reduced scalar, as room for the carry of
// slidingWindowDigits.
constexpr int kDigits = 448;

// Signed sliding-window digits of a scalar below 2^446: each 0 or odd with magnitude at most 15.
void slide(std::int8_t* r, const std::uint64_t* a) noexcept
{
    for (int i = 0; i < kDigits; ++i)
        r[i] = static_cast<std::int8_t>((a[i / 64] >> (i % 64)) & 1);
    slidingWindowDigits(r, kDigits);
}

// table[i] becomes (2i + 1)P, from P up to 15P.
void oddMultiples(Point* table, const Point& p) noexcept
{
    table[0] = p;
    const Point twice = pointDouble(p);
    for (int i = 1; i < 8; ++i)
        table[i] = pointAdd(table[i - 1], twice);
}

struct Constants
{
    Point baseOdd[8];
};

Constants buildConstants() noexcept
{
    Constants k{};
    Point base;
    pointDecode(base, kBaseEncoding);
    oddMultiples(k.baseOdd, base);
    return k;
}

// The table is built on the first call; C++ runs a local static's initialization once even when
// threads arrive together.
const Constants& constants() noexcept
{
    static const Constants kConstants = buildConstants();
    return kConstants;
}

// An odd digit n uses table[n / 2]: 7 gives index 3, which holds 7P. Negative digits add the
// negated entry.
Point addDigit(const Point& p, const Point* table, std::int8_t digit) noexcept
{
    if (digit > 0)
        return pointAdd(p, table[digit / 2]);
    if (digit < 0)
        return pointAdd(p, pointNegate(table[-digit / 2]));
    return p;
}

// "SigEd448", no pre-hash, a context of length 0.
constexpr std::uint8_t kPrefix[10] = {'S', 'i', 'g', 'E', 'd', '4', '4', '8', 0, 0};

}  // namespace e448
}  // namespace

bool ed448VerifyDetached(const std::uint8_t* signature, const std::uint8_t* publicKey, const void* message,
                         std::uint64_t length) noexcept
{
    using namespace e448;
    if (message == nullptr || length == 0 || signature == nullptr || publicKey == nullptr)
        return false;
    // S + L satisfies the same equation, so without this bound a signature would have more than
    // one accepted form.
    if (!isBelowOrder(signature + 57))
        return false;
    Point a;
    Point r;
    if (!pointDecode(a, publicKey) || !pointDecode(r, signature))
        return false;

    KeccakContext context;
    std::memset(&context, 0, sizeof(context));
    std::uint8_t digest[114];
    if (shake256Init(&context) != 0 || sha3Update(&context, kPrefix, sizeof(kPrefix)) != 0 ||
        sha3Update(&context, signature, 57) != 0 || sha3Update(&context, publicKey, 57) != 0 ||
        sha3Update(&context, message, length) != 0 || shakeSqueeze(&context, digest, sizeof(digest)) != 0)
        return false;
    std::uint64_t k[7];
    // The 912-bit digest must be reduced before slide, which takes scalars below 2^446.
    reduceModOrder(k, digest, sizeof(digest));
    std::uint64_t s[7] = {};
    for (int i = 0; i < 57; ++i)
        s[i / 8] |= std::uint64_t{signature[57 + i]} << (8 * (i % 8));

    // [S]B - [k]A - R, multiplied by the cofactor 4, must be the neutral element.
    std::int8_t kDigitsOf[kDigits];
    std::int8_t sDigitsOf[kDigits];
    slide(kDigitsOf, k);
    slide(sDigitsOf, s);
    Point aOdd[8];
    // The table holds multiples of -A, so adding the digits of k subtracts [k]A, and both scalars
    // share one chain of doublings.
    oddMultiples(aOdd, pointNegate(a));
    const Constants& table = constants();
    int top = kDigits - 1;
    // Skips leading positions that would just double the neutral element; if all digits are 0, top
    // ends at -1 and the loop does not run.
    while (top >= 0 && kDigitsOf[top] == 0 && sDigitsOf[top] == 0)
        --top;
    Point p = pointIdentity();
    for (int i = top; i >= 0; --i)
    {
        p = pointDouble(p);
        p = addDigit(p, aOdd, kDigitsOf[i]);
        p = addDigit(p, table.baseOdd, sDigitsOf[i]);
    }
    p = pointAdd(p, pointNegate(r));
    p = pointDouble(pointDouble(p));
    // The neutral element (0, 1) has X = 0 and Y = Z in these coordinates, so no inversion is
    // needed.
    return feIsZero(p.X) && feEqual(p.Y, p.Z);
}

}  // namespace corelib
