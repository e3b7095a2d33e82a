#include "corelib/pki/eddsa/Ed25519.h"

#include <cstring>

#include "corelib/pki/eddsa/SlidingWindowDigits.h"
#include "corelib/pki/hash/Sha2.h"

namespace corelib
{
namespace
{
namespace e25519
{

using u128 = unsigned __int128;
constexpr std::uint64_t kMask51 = (std::uint64_t{1} << 51) - 1;

// An integer modulo p = 2^255 - 19 in five 51-bit limbs. Every operation leaves its limbs below 2^52, so
// sums and products of two of them never overflow.
struct Fe
{
    std::uint64_t v[5];
};

void feCarry(Fe& h) noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        h.v[i + 1] += h.v[i] >> 51;
        h.v[i] &= kMask51;
    }
    h.v[0] += 19 * (h.v[4] >> 51);
    h.v[4] &= kMask51;
}

Fe feSmall(std::uint64_t value) noexcept
{
    return Fe{{value, 0, 0, 0, 0}};
}

Fe feAdd(const Fe& f, const Fe& g) noexcept
{
    Fe h;
    for (int i = 0; i < 5; ++i)
        h.v[i] = f.v[i] + g.v[i];
    feCarry(h);
    return h;
}

// f - g with 4p added first, so that no limb goes below zero.
Fe feSub(const Fe& f, const Fe& g) noexcept
{
    Fe h;
    h.v[0] = f.v[0] + 0x1FFFFFFFFFFFB4 - g.v[0];
    for (int i = 1; i < 5; ++i)
        h.v[i] = f.v[i] + 0x1FFFFFFFFFFFFC - g.v[i];
    feCarry(h);
    return h;
}

Fe feNeg(const Fe& f) noexcept
{
    return feSub(feSmall(0), f);
}

// The five column sums of a product (each below 2^115) carried back into 51-bit limbs.
Fe feCarryWide(u128 r0, u128 r1, u128 r2, u128 r3, u128 r4) noexcept
{
    r1 += static_cast<std::uint64_t>(r0 >> 51);
    r2 += static_cast<std::uint64_t>(r1 >> 51);
    r3 += static_cast<std::uint64_t>(r2 >> 51);
    r4 += static_cast<std::uint64_t>(r3 >> 51);
    Fe h;
    h.v[0] = (static_cast<std::uint64_t>(r0) & kMask51) + 19 * static_cast<std::uint64_t>(r4 >> 51);
    h.v[1] = static_cast<std::uint64_t>(r1) & kMask51;
    h.v[2] = static_cast<std::uint64_t>(r2) & kMask51;
    h.v[3] = static_cast<std::uint64_t>(r3) & kMask51;
    h.v[4] = static_cast<std::uint64_t>(r4) & kMask51;
    h.v[1] += h.v[0] >> 51;
    h.v[0] &= kMask51;
    return h;
}

Fe feMul(const Fe& a, const Fe& b) noexcept
{
    const std::uint64_t b1 = 19 * b.v[1];
    const std::uint64_t b2 = 19 * b.v[2];
    const std::uint64_t b3 = 19 * b.v[3];
    const std::uint64_t b4 = 19 * b.v[4];
    const u128 r0 =
        u128(a.v[0]) * b.v[0] + u128(a.v[1]) * b4 + u128(a.v[2]) * b3 + u128(a.v[3]) * b2 + u128(a.v[4]) * b1;
    const u128 r1 =
        u128(a.v[0]) * b.v[1] + u128(a.v[1]) * b.v[0] + u128(a.v[2]) * b4 + u128(a.v[3]) * b3 + u128(a.v[4]) * b2;
    const u128 r2 =
        u128(a.v[0]) * b.v[2] + u128(a.v[1]) * b.v[1] + u128(a.v[2]) * b.v[0] + u128(a.v[3]) * b4 + u128(a.v[4]) * b3;
    const u128 r3 = u128(a.v[0]) * b.v[3] + u128(a.v[1]) * b.v[2] + u128(a.v[2]) * b.v[1] + u128(a.v[3]) * b.v[0] +
                    u128(a.v[4]) * b4;
    const u128 r4 = u128(a.v[0]) * b.v[4] + u128(a.v[1]) * b.v[3] + u128(a.v[2]) * b.v[2] + u128(a.v[3]) * b.v[1] +
                    u128(a.v[4]) * b.v[0];
    return feCarryWide(r0, r1, r2, r3, r4);
}

// a^2 with each cross product formed once and doubled: fifteen multiplications in place of twenty-five.
Fe feSquare(const Fe& a) noexcept
{
    const std::uint64_t a0x2 = 2 * a.v[0];
    const std::uint64_t a1x2 = 2 * a.v[1];
    const std::uint64_t a3x19 = 19 * a.v[3];
    const std::uint64_t a4x19 = 19 * a.v[4];
    const u128 r0 = u128(a.v[0]) * a.v[0] + u128(a1x2) * a4x19 + u128(2 * a.v[2]) * a3x19;
    const u128 r1 = u128(a0x2) * a.v[1] + u128(a.v[3]) * a3x19 + u128(2 * a.v[2]) * a4x19;
    const u128 r2 = u128(a0x2) * a.v[2] + u128(a.v[1]) * a.v[1] + u128(2 * a.v[3]) * a4x19;
    const u128 r3 = u128(a0x2) * a.v[3] + u128(a1x2) * a.v[2] + u128(a.v[4]) * a4x19;
    const u128 r4 = u128(a0x2) * a.v[4] + u128(a1x2) * a.v[3] + u128(a.v[2]) * a.v[2];
    return feCarryWide(r0, r1, r2, r3, r4);
}

// a^(2^n), n >= 1.
Fe feSquareTimes(const Fe& a, int n) noexcept
{
    Fe h = feSquare(a);
    for (int i = 1; i < n; ++i)
        h = feSquare(h);
    return h;
}

// z raised to a fixed public exponent given as 32 little-endian bytes; the sequence of operations depends
// on the exponent only.
Fe fePow(const Fe& z, const std::uint8_t* exponent) noexcept
{
    Fe result = feSmall(1);
    for (int bit = 255; bit >= 0; --bit)
    {
        result = feSquare(result);
        if (((exponent[bit / 8] >> (bit % 8)) & 1) != 0)
            result = feMul(result, z);
    }
    return result;
}

// (p - 5) / 8 and (p - 1) / 4, little-endian.
constexpr std::uint8_t kSqrtRatioExponent[32] = {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
constexpr std::uint8_t kQuarterExponent[32] = {0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F};

// z^(p - 2) by the usual chain of 254 squarings and 11 multiplications; the same operations for every z.
Fe feInvert(const Fe& z) noexcept
{
    const Fe z2 = feSquare(z);
    const Fe z9 = feMul(feSquareTimes(z2, 2), z);
    const Fe z11 = feMul(z9, z2);
    const Fe z2_5 = feMul(feSquare(z11), z9);              // z^(2^5 - 1)
    const Fe z2_10 = feMul(feSquareTimes(z2_5, 5), z2_5);  // z^(2^10 - 1)
    const Fe z2_20 = feMul(feSquareTimes(z2_10, 10), z2_10);
    const Fe z2_40 = feMul(feSquareTimes(z2_20, 20), z2_20);
    const Fe z2_50 = feMul(feSquareTimes(z2_40, 10), z2_10);
    const Fe z2_100 = feMul(feSquareTimes(z2_50, 50), z2_50);
    const Fe z2_200 = feMul(feSquareTimes(z2_100, 100), z2_100);
    const Fe z2_250 = feMul(feSquareTimes(z2_200, 50), z2_50);
    return feMul(feSquareTimes(z2_250, 5), z11);  // z^(2^255 - 21)
}

// The unique encoding below p, 32 bytes little-endian.
void feToBytes(std::uint8_t* out, const Fe& f) noexcept
{
    Fe h = f;
    feCarry(h);
    feCarry(h);
    // h >= p exactly when h + 19 reaches 2^255.
    std::uint64_t q = (h.v[0] + 19) >> 51;
    for (int i = 1; i < 5; ++i)
        q = (h.v[i] + q) >> 51;
    h.v[0] += 19 * q;
    for (int i = 0; i < 4; ++i)
    {
        h.v[i + 1] += h.v[i] >> 51;
        h.v[i] &= kMask51;
    }
    h.v[4] &= kMask51;
    std::memset(out, 0, 32);
    for (int bit = 0; bit < 255; ++bit)
    {
        const std::uint64_t value = (h.v[bit / 51] >> (bit % 51)) & 1;
        out[bit / 8] |= static_cast<std::uint8_t>(value << (bit % 8));
    }
}

// The low 255 bits as they are; bit 255 is ignored and the value is not reduced.
Fe feFromBytes(const std::uint8_t* in) noexcept
{
    Fe h = feSmall(0);
    for (int bit = 0; bit < 255; ++bit)
    {
        const std::uint64_t value = (in[bit / 8] >> (bit % 8)) & 1;
        h.v[bit / 51] |= value << (bit % 51);
    }
    return h;
}

bool feIsNonZero(const Fe& f) noexcept
{
    std::uint8_t bytes[32];
    feToBytes(bytes, f);
    std::uint8_t any = 0;
    for (const std::uint8_t b : bytes)
        any |= b;
    return any != 0;
}

int feIsNegative(const Fe& f) noexcept
{
    std::uint8_t bytes[32];
    feToBytes(bytes, f);
    return bytes[0] & 1;
}

// Keeps f, or takes g when mask is all ones; no branch on the mask.
void feSelect(Fe& f, const Fe& g, std::uint64_t mask) noexcept
{
    for (int i = 0; i < 5; ++i)
        f.v[i] ^= mask & (f.v[i] ^ g.v[i]);
}

// Points in extended coordinates: x = X/Z, y = Y/Z, x*y = T/Z.
struct Point
{
    Fe X;
    Fe Y;
    Fe Z;
    Fe T;
};

// An affine point prepared for mixed addition: y + x, y - x, 2d*x*y.
struct Niels
{
    Fe yPlusX;
    Fe yMinusX;
    Fe xy2d;
};

struct Constants
{
    Fe d;
    Fe d2;
    Fe sqrtMinusOne;
    Point base;
    // Group j, entry k: (k + 1) * 256^j * B, for the constant-time fixed-base multiplication of signing.
    Niels baseTable[32][8];
    // B, 3B, ..., 15B for verification.
    Point baseOdd[8];
};

Point pointIdentity() noexcept
{
    return Point{feSmall(0), feSmall(1), feSmall(1), feSmall(0)};
}

Point pointAdd(const Point& p, const Point& q, const Fe& d2) noexcept
{
    const Fe a = feMul(feSub(p.Y, p.X), feSub(q.Y, q.X));
    const Fe b = feMul(feAdd(p.Y, p.X), feAdd(q.Y, q.X));
    const Fe c = feMul(feMul(p.T, d2), q.T);
    const Fe zz = feMul(p.Z, q.Z);
    const Fe dd = feAdd(zz, zz);
    const Fe e = feSub(b, a);
    const Fe f = feSub(dd, c);
    const Fe g = feAdd(dd, c);
    const Fe h = feAdd(b, a);
    return Point{feMul(e, f), feMul(g, h), feMul(f, g), feMul(e, h)};
}

Point pointNegate(const Point& p) noexcept
{
    return Point{feNeg(p.X), p.Y, p.Z, feNeg(p.T)};
}

Point pointDouble(const Point& p) noexcept
{
    const Fe a = feSquare(p.X);
    const Fe b = feSquare(p.Y);
    const Fe zz = feSquare(p.Z);
    const Fe c = feAdd(zz, zz);
    const Fe h = feAdd(a, b);
    const Fe e = feSub(h, feSquare(feAdd(p.X, p.Y)));
    const Fe g = feSub(a, b);
    const Fe f = feAdd(c, g);
    return Point{feMul(e, f), feMul(g, h), feMul(f, g), feMul(e, h)};
}

Point pointAddNiels(const Point& p, const Niels& q) noexcept
{
    const Fe a = feMul(feSub(p.Y, p.X), q.yMinusX);
    const Fe b = feMul(feAdd(p.Y, p.X), q.yPlusX);
    const Fe c = feMul(p.T, q.xy2d);
    const Fe dd = feAdd(p.Z, p.Z);
    const Fe e = feSub(b, a);
    const Fe f = feSub(dd, c);
    const Fe g = feAdd(dd, c);
    const Fe h = feAdd(b, a);
    return Point{feMul(e, f), feMul(g, h), feMul(f, g), feMul(e, h)};
}

void pointEncode(std::uint8_t* out, const Point& p) noexcept
{
    const Fe zInverse = feInvert(p.Z);
    const Fe x = feMul(p.X, zInverse);
    const Fe y = feMul(p.Y, zInverse);
    feToBytes(out, y);
    out[31] |= static_cast<std::uint8_t>(feIsNegative(x) << 7);
}

// Both encodings with one inversion: 1/(Z1 Z2) times Z2 is 1/Z1 and times Z1 is 1/Z2.
void pointEncodeTwo(std::uint8_t* out1, const Point& p1, std::uint8_t* out2, const Point& p2) noexcept
{
    const Fe inverse = feInvert(feMul(p1.Z, p2.Z));
    const Fe z1Inverse = feMul(inverse, p2.Z);
    const Fe z2Inverse = feMul(inverse, p1.Z);
    const Fe x1 = feMul(p1.X, z1Inverse);
    feToBytes(out1, feMul(p1.Y, z1Inverse));
    out1[31] |= static_cast<std::uint8_t>(feIsNegative(x1) << 7);
    const Fe x2 = feMul(p2.X, z2Inverse);
    feToBytes(out2, feMul(p2.Y, z2Inverse));
    out2[31] |= static_cast<std::uint8_t>(feIsNegative(x2) << 7);
}

// The point of the encoding, negated when negate is set; false when y has no matching x.
bool pointDecode(Point& out, const std::uint8_t* encoding, bool negate, const Constants& k) noexcept
{
    const Fe y = feFromBytes(encoding);
    const Fe yy = feSquare(y);
    const Fe u = feSub(yy, feSmall(1));
    const Fe v = feAdd(feMul(k.d, yy), feSmall(1));
    const Fe v3 = feMul(feSquare(v), v);
    const Fe uv7 = feMul(feMul(feSquare(v3), v), u);
    Fe x = feMul(feMul(fePow(uv7, kSqrtRatioExponent), v3), u);
    const Fe vxx = feMul(v, feSquare(x));
    if (feIsNonZero(feSub(vxx, u)))
    {
        if (feIsNonZero(feAdd(vxx, u)))
            return false;
        x = feMul(x, k.sqrtMinusOne);
    }
    const int sign = encoding[31] >> 7;
    if ((feIsNegative(x) == sign) == negate)
        x = feNeg(x);
    out = Point{x, y, feSmall(1), feMul(x, y)};
    return true;
}

// Eight points in affine Niels form, with one inversion for all of them (Montgomery's trick).
void nielsOfEight(Niels* out, const Point* points, const Fe& d2) noexcept
{
    Fe prefix[8];
    prefix[0] = points[0].Z;
    for (int i = 1; i < 8; ++i)
        prefix[i] = feMul(prefix[i - 1], points[i].Z);
    Fe inverse = feInvert(prefix[7]);
    for (int i = 7; i >= 0; --i)
    {
        const Fe zInverse = i == 0 ? inverse : feMul(inverse, prefix[i - 1]);
        inverse = feMul(inverse, points[i].Z);
        const Fe x = feMul(points[i].X, zInverse);
        const Fe y = feMul(points[i].Y, zInverse);
        out[i] = Niels{feAdd(y, x), feSub(y, x), feMul(feMul(x, y), d2)};
    }
}

// Fills the constants in place: the tables are too large for the stack of an arbitrary first caller.
void buildConstants(Constants& k) noexcept
{
    // d = -121665 / 121666; the square root of -1 is 2^((p - 1) / 4).
    k.d = feNeg(feMul(feSmall(121665), feInvert(feSmall(121666))));
    k.d2 = feAdd(k.d, k.d);
    k.sqrtMinusOne = fePow(feSmall(2), kQuarterExponent);
    // B has y = 4/5 and an even x.
    std::uint8_t encodedBase[32];
    feToBytes(encodedBase, feMul(feSmall(4), feInvert(feSmall(5))));
    pointDecode(k.base, encodedBase, false, k);

    Point groupBase = k.base;
    for (auto& group : k.baseTable)
    {
        Point multiples[8];
        multiples[0] = groupBase;
        for (int entry = 1; entry < 8; ++entry)
            multiples[entry] = pointAdd(multiples[entry - 1], groupBase, k.d2);
        nielsOfEight(group, multiples, k.d2);
        for (int i = 0; i < 8; ++i)
            groupBase = pointDouble(groupBase);
    }
    const Point twice = pointDouble(k.base);
    k.baseOdd[0] = k.base;
    for (int i = 1; i < 8; ++i)
        k.baseOdd[i] = pointAdd(k.baseOdd[i - 1], twice, k.d2);
}

// Built once, on first use, and read-only afterwards; the initialisation of a function-local static is
// thread-safe.
const Constants& constants() noexcept
{
    static const Constants* const kConstants = [] {
        static Constants built{};
        buildConstants(built);
        return &built;
    }();
    return *kConstants;
}

std::uint64_t equalMask(std::uint32_t a, std::uint32_t b) noexcept
{
    const std::uint32_t difference = a ^ b;
    return 0 - static_cast<std::uint64_t>((static_cast<std::uint64_t>(difference) - 1) >> 63);
}

// |digit| * 256^group * B (digit in -8..8), reading all eight entries of the group.
Niels selectBase(const Constants& k, int group, std::int8_t digit) noexcept
{
    const auto negative = static_cast<std::uint32_t>(static_cast<std::uint8_t>(digit) >> 7);
    const std::uint32_t magnitude =
        static_cast<std::uint32_t>(digit) ^ (0 - negative);  // ones' complement when negative
    const std::uint32_t absolute = (magnitude + negative) & 0xFF;
    Niels t{feSmall(1), feSmall(1), feSmall(0)};
    for (std::uint32_t entry = 0; entry < 8; ++entry)
    {
        const std::uint64_t mask = equalMask(absolute, entry + 1);
        feSelect(t.yPlusX, k.baseTable[group][entry].yPlusX, mask);
        feSelect(t.yMinusX, k.baseTable[group][entry].yMinusX, mask);
        feSelect(t.xy2d, k.baseTable[group][entry].xy2d, mask);
    }
    const std::uint64_t negativeMask = 0 - static_cast<std::uint64_t>(negative);
    Niels flipped{t.yMinusX, t.yPlusX, feNeg(t.xy2d)};
    feSelect(t.yPlusX, flipped.yPlusX, negativeMask);
    feSelect(t.yMinusX, flipped.yMinusX, negativeMask);
    feSelect(t.xy2d, flipped.xy2d, negativeMask);
    return t;
}

// [a]B for a scalar below 2^255 (32 little-endian bytes), in time independent of a.
Point multiplyBase(const std::uint8_t* a) noexcept
{
    const Constants& k = constants();
    std::int8_t e[64];
    for (int i = 0; i < 32; ++i)
    {
        e[2 * i] = static_cast<std::int8_t>(a[i] & 15);
        e[2 * i + 1] = static_cast<std::int8_t>(a[i] >> 4);
    }
    std::int8_t carry = 0;
    for (int i = 0; i < 63; ++i)
    {
        e[i] = static_cast<std::int8_t>(e[i] + carry);
        carry = static_cast<std::int8_t>((e[i] + 8) >> 4);
        e[i] = static_cast<std::int8_t>(e[i] - carry * 16);
    }
    e[63] = static_cast<std::int8_t>(e[63] + carry);

    Point h = pointIdentity();
    for (int i = 1; i < 64; i += 2)
        h = pointAddNiels(h, selectBase(k, i / 2, e[i]));
    for (int i = 0; i < 4; ++i)
        h = pointDouble(h);
    for (int i = 0; i < 64; i += 2)
        h = pointAddNiels(h, selectBase(k, i / 2, e[i]));
    return h;
}

// The group order L = 2^252 + 27742317777372353535851937790883648493, little-endian words.
constexpr std::uint64_t kOrder[4] = {0x5812631A5CF5D3ED, 0x14DEF9DEA2F79CD6, 0, 0x1000000000000000};

// floor(2^512 / L), five little-endian words, for the Barrett reduction below.
constexpr std::uint64_t kOrderReciprocal[5] = {0xED9CE5A30A2C131B, 0x2106215D086329A7, 0xFFFFFFFFFFFFFFEB,
                                               0xFFFFFFFFFFFFFFFF, 0xF};

// r - L when r >= L, else r, without a branch on r: signing reduces secret values.
void subtractOrderIfAbove(std::uint64_t* r) noexcept
{
    std::uint64_t t[5];
    std::uint64_t borrow = 0;
    for (int i = 0; i < 5; ++i)
    {
        const u128 difference = u128(r[i]) - (i < 4 ? kOrder[i] : 0) - borrow;
        t[i] = static_cast<std::uint64_t>(difference);
        borrow = static_cast<std::uint64_t>(difference >> 64) & 1;
    }
    const std::uint64_t keep = 0 - borrow;  // all ones when r < L
    for (int i = 0; i < 5; ++i)
        r[i] = (r[i] & keep) | (t[i] & ~keep);
}

// value (eight little-endian words) modulo L by Barrett's method (words of 64 bits, k = 4): the quotient
// estimate q = floor(floor(value / 2^192) * floor(2^512 / L) / 2^320) falls short by at most two, so
// value - q * L, taken modulo 2^320, is below 3L and two masked subtractions finish it. The same operations
// whatever the value, which signing needs for its secret scalars.
void reduceModOrder(std::uint64_t* out, const std::uint64_t* value) noexcept
{
    std::uint64_t product[10] = {};
    for (int i = 0; i < 5; ++i)
    {
        std::uint64_t carry = 0;
        for (int j = 0; j < 5; ++j)
        {
            const u128 sum = u128(value[3 + i]) * kOrderReciprocal[j] + product[i + j] + carry;
            product[i + j] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
        product[i + 5] = carry;
    }
    const std::uint64_t* quotient = product + 5;
    std::uint64_t multiple[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        std::uint64_t carry = 0;
        for (int j = 0; i + j < 5; ++j)
        {
            const u128 sum = u128(quotient[i]) * (j < 4 ? kOrder[j] : 0) + multiple[i + j] + carry;
            multiple[i + j] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
    }
    std::uint64_t r[5];
    std::uint64_t borrow = 0;
    for (int i = 0; i < 5; ++i)
    {
        const u128 difference = u128(value[i]) - multiple[i] - borrow;
        r[i] = static_cast<std::uint64_t>(difference);
        borrow = static_cast<std::uint64_t>(difference >> 64) & 1;
    }
    subtractOrderIfAbove(r);
    subtractOrderIfAbove(r);
    std::memcpy(out, r, 4 * sizeof(std::uint64_t));
}

void wordsFromBytes(std::uint64_t* words, int count, const std::uint8_t* bytes, int length) noexcept
{
    std::memset(words, 0, static_cast<std::size_t>(count) * 8);
    for (int i = 0; i < length; ++i)
        words[i / 8] |= std::uint64_t{bytes[i]} << (8 * (i % 8));
}

void bytesFromWords(std::uint8_t* bytes, const std::uint64_t* words) noexcept
{
    for (int i = 0; i < 32; ++i)
        bytes[i] = static_cast<std::uint8_t>(words[i / 8] >> (8 * (i % 8)));
}

// A 64-byte digest taken modulo L, as 32 bytes.
void reduceDigest(std::uint8_t* out, const std::uint8_t* digest) noexcept
{
    std::uint64_t value[8];
    wordsFromBytes(value, 8, digest, 64);
    std::uint64_t reduced[4];
    reduceModOrder(reduced, value);
    bytesFromWords(out, reduced);
}

// (r + k * a) mod L, all 32-byte little-endian, in constant time.
void multiplyAdd(std::uint8_t* out, const std::uint8_t* r, const std::uint8_t* k, const std::uint8_t* a) noexcept
{
    std::uint64_t kw[4];
    std::uint64_t aw[4];
    std::uint64_t product[8];
    wordsFromBytes(kw, 4, k, 32);
    wordsFromBytes(aw, 4, a, 32);
    wordsFromBytes(product, 8, r, 32);
    for (int i = 0; i < 4; ++i)
    {
        std::uint64_t carry = 0;
        for (int j = 0; j < 4; ++j)
        {
            const u128 sum = u128(kw[i]) * aw[j] + product[i + j] + carry;
            product[i + j] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
        for (int j = i + 4; j < 8; ++j)
        {
            const u128 sum = u128(product[j]) + carry;
            product[j] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
    }
    std::uint64_t reduced[4];
    reduceModOrder(reduced, product);
    bytesFromWords(out, reduced);
}

// Signed sliding-window digits of a scalar below 2^253: each 0 or odd with magnitude at most 15.
void slide(std::int8_t* r, const std::uint8_t* a) noexcept
{
    for (int i = 0; i < 256; ++i)
        r[i] = static_cast<std::int8_t>((a[i / 8] >> (i % 8)) & 1);
    slidingWindowDigits(r, 256);
}

bool isBelowOrder(const std::uint8_t* s) noexcept
{
    std::uint8_t order[32];
    bytesFromWords(order, kOrder);
    for (int i = 31; i >= 0; --i)
    {
        if (s[i] != order[i])
            return s[i] < order[i];
    }
    return false;
}

void secretExpand(const std::uint8_t* secretKey, std::uint8_t* h) noexcept
{
    Sha512Context context;
    sha512Init(&context);
    sha512Update(&context, secretKey, 32);
    sha512Final(&context, h, 64);
    h[0] &= 248;
    h[31] &= 127;
    h[31] |= 64;
}

int verifyWith(const void* message, std::uint64_t length, const std::uint8_t* publicKey,
               const std::uint8_t* signature) noexcept
{
    if (publicKey == nullptr || signature == nullptr || (message == nullptr && length != 0))
        return -1;
    // S must be below L: otherwise S and S + L would both verify, and a signature could be altered
    // without the key.
    if (!isBelowOrder(signature + 32))
        return -1;
    const Constants& k = constants();
    Point minusA;
    if (!pointDecode(minusA, publicKey, true, k))
        return -1;

    Sha512Context context;
    std::uint8_t digest[64];
    if (sha512Init(&context) != 0 || sha512Update(&context, signature, 32) != 0 ||
        sha512Update(&context, publicKey, 32) != 0 || (length != 0 && sha512Update(&context, message, length) != 0) ||
        sha512Final(&context, digest, sizeof(digest)) != 0)
        return -1;
    std::uint8_t challenge[32];
    reduceDigest(challenge, digest);

    std::int8_t kDigits[256];
    std::int8_t sDigits[256];
    slide(kDigits, challenge);
    slide(sDigits, signature + 32);
    Point aOdd[8];
    aOdd[0] = minusA;
    const Point twice = pointDouble(minusA);
    for (int i = 1; i < 8; ++i)
        aOdd[i] = pointAdd(aOdd[i - 1], twice, k.d2);

    int top = 255;
    while (top >= 0 && kDigits[top] == 0 && sDigits[top] == 0)
        --top;
    Point p = pointIdentity();
    for (int i = top; i >= 0; --i)
    {
        p = pointDouble(p);
        if (kDigits[i] > 0)
            p = pointAdd(p, aOdd[kDigits[i] / 2], k.d2);
        else if (kDigits[i] < 0)
            p = pointAdd(p, pointNegate(aOdd[-kDigits[i] / 2]), k.d2);
        if (sDigits[i] > 0)
            p = pointAdd(p, k.baseOdd[sDigits[i] / 2], k.d2);
        else if (sDigits[i] < 0)
            p = pointAdd(p, pointNegate(k.baseOdd[-sDigits[i] / 2]), k.d2);
    }
    std::uint8_t encoded[32];
    pointEncode(encoded, p);
    std::uint32_t difference = 0;
    for (int i = 0; i < 32; ++i)
        difference |= static_cast<std::uint32_t>(encoded[i] ^ signature[i]);
    // 0 when equal, -1 otherwise, without a branch on where the bytes differ.
    return static_cast<std::int32_t>(0 - ((difference + 0xFF) >> 8));
}

}  // namespace e25519
}  // namespace

void ed25519PublicKey(const std::uint8_t* secretKey, std::uint8_t* publicKey) noexcept
{
    std::uint8_t h[64];
    e25519::secretExpand(secretKey, h);
    e25519::pointEncode(publicKey, e25519::multiplyBase(h));
    std::memset(h, 0, sizeof(h));
}

void ed25519Sign(const void* message, std::uint64_t length, const std::uint8_t* secretKey,
                 std::uint8_t* signature) noexcept
{
    std::uint8_t h[64];
    e25519::secretExpand(secretKey, h);

    Sha512Context context;
    std::uint8_t digest[64];
    sha512Init(&context);
    sha512Update(&context, h + 32, 32);
    if (length != 0)
        sha512Update(&context, message, length);
    sha512Final(&context, digest, sizeof(digest));
    std::uint8_t r[32];
    e25519::reduceDigest(r, digest);
    // The public key and R are encoded together, sharing the one inversion.
    std::uint8_t publicKey[32];
    e25519::pointEncodeTwo(publicKey, e25519::multiplyBase(h), signature, e25519::multiplyBase(r));

    sha512Init(&context);
    sha512Update(&context, signature, 32);
    sha512Update(&context, publicKey, 32);
    if (length != 0)
        sha512Update(&context, message, length);
    sha512Final(&context, digest, sizeof(digest));
    std::uint8_t k[32];
    e25519::reduceDigest(k, digest);
    e25519::multiplyAdd(signature + 32, r, k, h);

    std::memset(h, 0, sizeof(h));
    std::memset(r, 0, sizeof(r));
    std::memset(&context, 0, sizeof(context));
}

std::int32_t ed25519Verify(const void* message, std::uint64_t length, const std::uint8_t* publicKey,
                           const std::uint8_t* signature) noexcept
{
    return e25519::verifyWith(message, length, publicKey, signature);
}

std::int32_t ed25519VerifyDetached(const void* message, std::uint64_t length, const std::uint8_t* publicKey,
                                   const std::uint8_t* signature) noexcept
{
    return e25519::verifyWith(message, length, publicKey, signature);
}

}  // namespace corelib
