/*
 * Checks elliptic curve arithmetic at three levels: modular products on BigInteger, point
 * operations in Jacobian coordinates, and the fixed-width Montgomery code for P-256 and P-384. The
 * first is compared with plain division, the second with group laws such as n G being infinity,
 * and the third with OpenSSL on the same inputs. Edge values are chosen by hand and random ones
 * fill in between. Helpers that use ASSERT macros return void, as those macros require, and pass
 * results out by reference.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "corelib/pki/ecc/EcCurveParameters.h"
#include "corelib/pki/ecc/FixedWidthCurve.h"
#include "corelib/pki/ecc/ModularArithmetic.h"
#include "corelib/pki/ecc/MontgomeryField.h"
#include "corelib/pki/ecc/WeierstrassJacobian.h"

using corelib::BigInteger;
using corelib::EcCurveKind;
using corelib::EcCurveParameters;
using corelib::EcPoint;
using corelib::ModularArithmetic;
using corelib::WeierstrassCurve;
using corelib::WeierstrassJacobian;

namespace
{

constexpr EcCurveKind kArithmeticCurves[] = {corelib::kEcCurveP256, corelib::kEcCurveP384, corelib::kEcCurveP521};

// A value in [0, p) of p's width: random bits below p's bit length, reduced by the library's division.
void randomFieldValue(BigInteger& out, const BigInteger& p, std::mt19937_64& random)
{
    // The width comes first, because the limbs written below exist once it is set.
    ASSERT_TRUE(out.SetWidth(p.GetWidth()));
    std::uint64_t* limbs = out.GetLimbs();
    const std::uint32_t bits = p.GetBitLength();
    // Limbs that lie wholly above p's bit length are set to 0.
    for (std::uint32_t i = 0; i < p.GetWidth(); ++i)
        limbs[i] = 64 * i < bits ? random() : 0;
    // For P-521, 521 % 64 = 9, so limb 8 keeps its low 9 bits. With a multiple of 64 bits, as for
    // P-256, there is nothing to mask, and bits / 64 would name a limb past the top one.
    if (bits % 64 != 0)
        limbs[bits / 64] &= (std::uint64_t{1} << (bits % 64)) - 1;
    BigInteger quotient;
    BigInteger rest;
    // The masked value has no more bits than p but can still be p or more, so the remainder is
    // what gets returned.
    ASSERT_TRUE(quotient.DivMod(rest, out, p));
    ASSERT_TRUE(out.Assign(rest));
}

// Sets out to small, or to p - small when belowP is true, in p's width. Small must not exceed p,
// or the subtraction would go below zero.
void setFieldValue(BigInteger& out, const BigInteger& p, std::uint32_t small, bool belowP)
{
    ASSERT_TRUE(out.SetWidth(p.GetWidth()));
    out.SetSmall(small);
    if (belowP)
    {
        ASSERT_TRUE(out.Assign(p));
        BigInteger amount;
        ASSERT_TRUE(amount.SetWidth(p.GetWidth()));
        amount.SetSmall(small);
        out.Subtract(amount);
    }
}

}  // namespace

// The fast reductions must agree with plain division for every operand pair, including the extremes where
// the signed carries of the word sums are largest.
TEST(EcModularArithmeticTest, FastReductionAgreesWithDivisionOnEveryCurvePrime)
{
    // A fixed seed gives the same operands on each run, so a failing round can be repeated.
    std::mt19937_64 random(20261219);
    for (const EcCurveKind kind : kArithmeticCurves)
    {
        EcCurveParameters curve;
        ASSERT_TRUE(corelib::loadEcCurveParameters(curve, kind));
        ModularArithmetic field(&curve.p);
        // The field was given nothing but the modulus, so it must have recognised the curve from
        // the prime itself.
        ASSERT_EQ(field.GetKind(), kind);
        // Four extremes, 0, 1, p - 1 and p - 2, followed by six random values.
        std::vector<BigInteger> operands(10);
        setFieldValue(operands[0], curve.p, 0, false);
        setFieldValue(operands[1], curve.p, 1, false);
        setFieldValue(operands[2], curve.p, 1, true);  // p - 1
        setFieldValue(operands[3], curve.p, 2, true);
        for (std::size_t i = 4; i < operands.size(); ++i)
            randomFieldValue(operands[i], curve.p, random);
        for (int round = 0; round < 200; ++round)
        {
            BigInteger a;
            BigInteger b;
            if (round < 100)
            {
                // The first 100 rounds walk through all ordered pairs of the 10 operands: round 37
                // takes operand 7 for a and operand 3 for b. The other 100 rounds draw fresh
                // random pairs.
                ASSERT_TRUE(a.Assign(operands[round % operands.size()]));
                ASSERT_TRUE(b.Assign(operands[(round / operands.size()) % operands.size()]));
            }
            else
            {
                randomFieldValue(a, curve.p, random);
                randomFieldValue(b, curve.p, random);
            }
            BigInteger fast;
            BigInteger expected;
            ASSERT_TRUE(field.Mul(fast, a, b)) << "curve " << kind << " round " << round;
            // MulMod is the plain reference that the fast result is held against.
            ASSERT_TRUE(expected.MulMod(a, b, curve.p));
            EXPECT_TRUE(fast.Equals(expected)) << "curve " << kind << " round " << round;
        }
        // Sums and differences wrap into [0, p).
        BigInteger sum;
        BigInteger difference;
        ASSERT_TRUE(field.Add(sum, operands[2], operands[3]));  // (p - 1) + (p - 2) = p - 3
        // The curves used here have a = p - 3, so the loaded parameter serves as the expected sum.
        EXPECT_TRUE(sum.Equals(curve.a));
        ASSERT_TRUE(field.Sub(difference, operands[1], operands[2]));  // 1 - (p - 1) = 2
        // A low limb of 2 and a bit length of 2 together pin the whole value to 2, with the upper
        // limbs zero.
        EXPECT_EQ(difference.GetLimbs()[0], 2u);
        EXPECT_EQ(difference.GetBitLength(), 2u);
    }
}

TEST(EcModularArithmeticTest, CheckedFormsStayDownAfterAWidthMismatch)
{
    EcCurveParameters curve;
    ASSERT_TRUE(corelib::loadEcCurveParameters(curve, corelib::kEcCurveP256));
    ModularArithmetic field(&curve.p);
    BigInteger narrow;
    // Two limbs do not match the four of a P-256 value, which is what makes the checked product
    // fail.
    ASSERT_TRUE(narrow.SetWidth(2));
    narrow.SetSmall(5);
    BigInteger out;
    EXPECT_TRUE(field.CheckedMul(out, curve.G.X, curve.G.Y));
    EXPECT_FALSE(field.CheckedMul(out, curve.G.X, narrow));
    EXPECT_FALSE(field.IsOk());
    // The same operands succeeded before the mismatch; they fail now because the failure is
    // remembered.
    EXPECT_FALSE(field.CheckedMul(out, curve.G.X, curve.G.Y));
    EXPECT_FALSE(field.IsOk());
    // A modulus that is no curve prime takes the division path.
    EXPECT_EQ(ModularArithmetic(&curve.n).GetKind(), corelib::kEcCurveNone);
}

// Runs each TEST_P below once per curve. The parameters are loaded anew for each test and live in
// the fixture, so they outlast the curve objects that are given their address.
class EcCurveTest : public ::testing::TestWithParam<EcCurveKind>
{
protected:
    void SetUp() override { ASSERT_TRUE(corelib::loadEcCurveParameters(m_curve, GetParam())); }

    EcCurveParameters m_curve;
};

TEST_P(EcCurveTest, BasePointAndInfinityAreOnTheCurveAndAShiftedPointIsNot)
{
    WeierstrassJacobian curve(&m_curve);
    EXPECT_TRUE(curve.IsOnCurve(m_curve.G));
    EcPoint infinity;
    ASSERT_TRUE(curve.SetInfinity(infinity));
    EXPECT_TRUE(curve.IsOnCurve(infinity));
    EcPoint shifted;
    ASSERT_TRUE(curve.CopyPoint(shifted, m_curve.G));
    BigInteger one;
    ASSERT_TRUE(one.SetWidth(m_curve.width));
    one.SetSmall(1);
    // Adds 1 to Y and leaves X alone. For a given X the curve equation admits just Y and its
    // negative, so the shifted point must fail it.
    ASSERT_TRUE(curve.AddInPlace(shifted.Y, one));
    EXPECT_FALSE(curve.IsOnCurve(shifted));
}

TEST_P(EcCurveTest, AdditionHandlesEqualOppositeAndInfinitePoints)
{
    WeierstrassJacobian curve(&m_curve);
    // G + G doubles.
    EcPoint sum;
    ASSERT_TRUE(curve.CopyPoint(sum, m_curve.G));
    // Both operands are the same point, where the general addition formula breaks down, so
    // AddPoints has to notice this and double instead.
    ASSERT_TRUE(curve.AddPoints(sum, m_curve.G));
    EcPoint doubled;
    ASSERT_TRUE(curve.CopyPoint(doubled, m_curve.G));
    ASSERT_TRUE(curve.DoublePoint(doubled));
    // ComparePoints compares the points themselves, since one point has many Jacobian coordinate
    // triples and comparing X, Y and Z directly could tell equal points apart.
    EXPECT_EQ(curve.ComparePoints(sum, doubled), WeierstrassCurve::kPointsEqual);
    EXPECT_TRUE(curve.IsOnCurve(sum));
    // 2G + G = 3G, the general addition, seen in another Jacobian representation of the same point.
    EcPoint three;
    ASSERT_TRUE(curve.CopyPoint(three, doubled));
    ASSERT_TRUE(curve.AddPoints(three, m_curve.G));
    EXPECT_TRUE(curve.IsOnCurve(three));
    EcPoint threeAgain;
    BigInteger k;
    // The scalar is given the curve's width before its value is set.
    ASSERT_TRUE(k.SetWidth(m_curve.width));
    k.SetSmall(3);
    ASSERT_TRUE(curve.ScalarMultiply(threeAgain, m_curve.G, k));
    EXPECT_EQ(curve.ComparePoints(three, threeAgain), WeierstrassCurve::kPointsEqual);
    EcPoint affine;
    // Dividing Z out must give Z = 1 and still name the same point.
    ASSERT_TRUE(curve.ToAffine(affine, three));
    EXPECT_TRUE(affine.Z.IsOne());
    EXPECT_EQ(curve.ComparePoints(affine, three), WeierstrassCurve::kPointsEqual);
    // G + (-G) is infinity.
    EcPoint minusG;
    ASSERT_TRUE(curve.CopyPoint(minusG, m_curve.G));
    // Negating Y alone gives the opposite point; X and Z come from the copy above.
    ASSERT_TRUE(curve.Negate(minusG.Y, m_curve.G.Y));
    EXPECT_EQ(curve.ComparePoints(m_curve.G, minusG), WeierstrassCurve::kPointsOpposite);
    EcPoint cancelled;
    ASSERT_TRUE(curve.CopyPoint(cancelled, m_curve.G));
    ASSERT_TRUE(curve.AddPoints(cancelled, minusG));
    EXPECT_TRUE(WeierstrassJacobian::IsInfinity(cancelled));
    // Infinity is the identity on either side.
    EcPoint infinity;
    ASSERT_TRUE(curve.SetInfinity(infinity));
    ASSERT_TRUE(curve.AddPoints(infinity, three));
    EXPECT_EQ(curve.ComparePoints(infinity, three), WeierstrassCurve::kPointsEqual);
    EcPoint unchanged;
    ASSERT_TRUE(curve.CopyPoint(unchanged, three));
    EcPoint none;
    ASSERT_TRUE(curve.SetInfinity(none));
    ASSERT_TRUE(curve.AddPoints(unchanged, none));
    // Here the coordinates themselves are compared, because adding infinity must leave the triple
    // untouched and not merely give an equal point.
    EXPECT_TRUE(unchanged.X.Equals(three.X) && unchanged.Y.Equals(three.Y) && unchanged.Z.Equals(three.Z));
    // Confirms that none of the steps above left the curve object in its failed state.
    EXPECT_TRUE(curve.IsOk());
}

TEST_P(EcCurveTest, TheGroupOrderTakesTheBasePointToInfinity)
{
    WeierstrassJacobian curve(&m_curve);
    EcPoint r;
    ASSERT_TRUE(curve.ScalarMultiply(r, m_curve.G, m_curve.n));
    EXPECT_TRUE(WeierstrassJacobian::IsInfinity(r));
    BigInteger nMinusOne;
    ASSERT_TRUE(nMinusOne.Assign(m_curve.n));
    // Being odd, n has a lowest limb of at least 1, so subtracting 1 there borrows nothing from
    // the next limb.
    nMinusOne.GetLimbs()[0] -= 1;  // n is odd
    ASSERT_TRUE(curve.ScalarMultiply(r, m_curve.G, nMinusOne));
    // (n - 1) G = n G - G = -G, since n G is infinity.
    EXPECT_EQ(curve.ComparePoints(r, m_curve.G), WeierstrassCurve::kPointsOpposite);
    // A scalar with its top bit set and the point at infinity are refused.
    BigInteger negative;
    ASSERT_TRUE(negative.SetWidth(m_curve.width));
    // The limbs are treated as signed by ScalarMultiply's check, so bit 63 of the top limb marks a
    // value it must reject.
    negative.GetLimbs()[m_curve.width - 1] = std::uint64_t{1} << 63;
    EXPECT_FALSE(curve.ScalarMultiply(r, m_curve.G, negative));
    EcPoint infinity;
    ASSERT_TRUE(curve.SetInfinity(infinity));
    EXPECT_FALSE(curve.ScalarMultiply(r, infinity, m_curve.n));
}

// Supplies the curves for the TEST_P bodies, which have no cases to run without it.
INSTANTIATE_TEST_SUITE_P(NamedCurves, EcCurveTest,
                         ::testing::Values(corelib::kEcCurveP256, corelib::kEcCurveP384, corelib::kEcCurveP521));

// The fixed-width arithmetic of P-256 and P-384 against OpenSSL's own: field products and inverses modulo the
// primes and orders, and u1 G + u2 Q for random and edge scalars, where the interleaved multiplication meets
// equal points, opposite points and infinity on its way.
namespace
{

// This and the three deleters after it let unique_ptr release OpenSSL objects through their own
// free functions, also when an ASSERT leaves a test early.
struct BnDeleter
{
    void operator()(BIGNUM* value) const { BN_free(value); }
};
struct GroupDeleter
{
    void operator()(EC_GROUP* group) const { EC_GROUP_free(group); }
};
struct PointDeleter
{
    void operator()(EC_POINT* point) const { EC_POINT_free(point); }
};
struct BnContextDeleter
{
    void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
using Group = std::unique_ptr<EC_GROUP, GroupDeleter>;
using Point = std::unique_ptr<EC_POINT, PointDeleter>;

// Copies an OpenSSL number into N limbs, least significant byte first: byte 9 lands in limb 1 at
// bit 8. Shifting bytes into place makes the result independent of the machine's byte order.
// BN_bn2lebinpad fills up with zeros and reports an error for a value wider than 8 * N bytes,
// which the check catches.
template <std::size_t N>
typename corelib::MontgomeryField<N>::Element elementOfBn(const BIGNUM* value)
{
    unsigned char bytes[8 * N];
    EXPECT_EQ(BN_bn2lebinpad(value, bytes, sizeof bytes), static_cast<int>(sizeof bytes));
    typename corelib::MontgomeryField<N>::Element out{};
    for (std::size_t i = 0; i < 8 * N; ++i)
        out.limb[i / 8] |= std::uint64_t{bytes[i]} << (8 * (i % 8));
    return out;
}

// The reverse of elementOfBn: byte i is taken from limb i / 8, so a value survives the trip there
// and back.
template <std::size_t N>
Bn bnOfElement(const typename corelib::MontgomeryField<N>::Element& value)
{
    unsigned char bytes[8 * N];
    for (std::size_t i = 0; i < 8 * N; ++i)
        bytes[i] = static_cast<unsigned char>(value.limb[i / 8] >> (8 * (i % 8)));
    return Bn(BN_lebin2bn(bytes, sizeof bytes, nullptr));
}

// Compares plain values, so a result in Montgomery form has to go through FromMontgomery first.
template <std::size_t N>
bool sameValue(const typename corelib::MontgomeryField<N>::Element& ours, const BIGNUM* theirs)
{
    return BN_cmp(bnOfElement<N>(ours).get(), theirs) == 0;
}

// Gives a value from 0 up to bound - 1; zero is possible, if very unlikely for the large bounds
// used here.
Bn randomBelow(const BIGNUM* bound)
{
    Bn value(BN_new());
    EXPECT_EQ(BN_rand_range(value.get(), bound), 1);
    return value;
}

Bn bnOfWord(BN_ULONG word)
{
    Bn value(BN_new());
    BN_set_word(value.get(), word);
    return value;
}

// Compares one field with OpenSSL for the same modulus, which must be the one the field was
// initialised with. It runs for a curve's prime and for its order, so the arithmetic is not tied
// to the shape of one modulus.
template <std::size_t N>
void checkFieldAgainstOpenssl(const corelib::MontgomeryField<N>& field, const BIGNUM* modulus, BN_CTX* context)
{
    using Element = typename corelib::MontgomeryField<N>::Element;
    // 0, 1, 2, m - 1, m - 2 and random values, every pair.
    std::vector<Bn> values;
    for (BN_ULONG small : {0, 1, 2})
        values.push_back(bnOfWord(small));
    for (BN_ULONG below : {1, 2})
    {
        Bn value(BN_dup(modulus));
        BN_sub_word(value.get(), below);
        values.push_back(std::move(value));
    }
    // With the five edge values this makes 17 values and 17 * 17 = 289 pairs.
    for (int i = 0; i < 12; ++i)
        values.push_back(randomBelow(modulus));
    for (const Bn& a : values)
    {
        Element montA;
        field.ToMontgomery(montA, elementOfBn<N>(a.get()));
        for (const Bn& b : values)
        {
            Element montB;
            Element product;
            Element sum;
            Element difference;
            field.ToMontgomery(montB, elementOfBn<N>(b.get()));
            // With R = 2^(64 N), the operands are aR and bR and the Montgomery product is abR, so
            // a single conversion brings back ab. That conversion writes onto its own input, which
            // must work too.
            field.Mul(product, montA, montB);
            field.FromMontgomery(product, product);
            // Sums and differences need no conversion, as they come out the same modulo m in
            // either form; plain values below m are used here.
            field.Add(sum, elementOfBn<N>(a.get()), elementOfBn<N>(b.get()));
            field.Sub(difference, elementOfBn<N>(a.get()), elementOfBn<N>(b.get()));
            Bn expected(BN_new());
            ASSERT_EQ(BN_mod_mul(expected.get(), a.get(), b.get(), modulus, context), 1);
            EXPECT_TRUE(sameValue<N>(product, expected.get()));
            ASSERT_EQ(BN_mod_add(expected.get(), a.get(), b.get(), modulus, context), 1);
            EXPECT_TRUE(sameValue<N>(sum, expected.get()));
            ASSERT_EQ(BN_mod_sub(expected.get(), a.get(), b.get(), modulus, context), 1);
            EXPECT_TRUE(sameValue<N>(difference, expected.get()));
        }
        // Zero has no inverse, and BN_mod_inverse would return null for it.
        if (BN_is_zero(a.get()))
            continue;
        Element inverse;
        // Takes aR and gives the inverse in Montgomery form as well, so one conversion yields the
        // plain value.
        field.Invert(inverse, montA);
        field.FromMontgomery(inverse, inverse);
        Bn expected(BN_mod_inverse(nullptr, a.get(), modulus, context));
        ASSERT_TRUE(expected);
        EXPECT_TRUE(sameValue<N>(inverse, expected.get()));
    }
    // Any value below R enters Montgomery form reduced: all ones is above m.
    Element ones;
    for (std::size_t i = 0; i < N; ++i)
        ones.limb[i] = ~std::uint64_t{0};
    Element reduced;
    field.ToMontgomery(reduced, ones);
    field.FromMontgomery(reduced, reduced);
    Bn expected(BN_new());
    // BN_nnmod gives the remainder from 0 to m - 1, the same range the field promises.
    ASSERT_EQ(BN_nnmod(expected.get(), bnOfElement<N>(ones).get(), modulus, context), 1);
    EXPECT_TRUE(sameValue<N>(reduced, expected.get()));
}

// Compares u1 G + u2 Q from the fixed-width code with OpenSSL for one curve. N is the number of
// 64-bit limbs and has to fit both kind and nid, which must name the same curve.
template <std::size_t N>
void checkCurveAgainstOpenssl(EcCurveKind kind, int nid)
{
    using Curve = corelib::FixedWidthCurve<N>;
    using Element = typename Curve::Element;
    const Curve* curve = Curve::ForCurve(kind);
    ASSERT_NE(curve, nullptr);
    std::unique_ptr<BN_CTX, BnContextDeleter> context(BN_CTX_new());
    Group group(EC_GROUP_new_by_curve_name(nid));
    ASSERT_TRUE(group);
    // Functions with get0 in their name return pointers that still belong to the group, so neither
    // n nor the generator below gets a deleter.
    const BIGNUM* n = EC_GROUP_get0_order(group.get());
    Bn p(BN_new());
    ASSERT_EQ(EC_GROUP_get_curve(group.get(), p.get(), nullptr, nullptr, context.get()), 1);

    corelib::MontgomeryField<N> primeField;
    corelib::MontgomeryField<N> orderField;
    // The modulus comes from OpenSSL and not from the library's own curve tables, so both sides
    // start from the same independent numbers.
    ASSERT_TRUE(primeField.Init(elementOfBn<N>(p.get()).limb));
    ASSERT_TRUE(orderField.Init(elementOfBn<N>(n).limb));
    checkFieldAgainstOpenssl(primeField, p.get(), context.get());
    checkFieldAgainstOpenssl(orderField, n, context.get());

    const EC_POINT* g = EC_GROUP_get0_generator(group.get());
    // EC_POINT_invert works in place, so it is given a duplicate and the group's generator stays
    // as it is.
    Point minusG(EC_POINT_dup(g, group.get()));
    ASSERT_EQ(EC_POINT_invert(group.get(), minusG.get(), context.get()), 1);
    Point random(EC_POINT_new(group.get()));
    // With no point and no second scalar, EC_POINT_mul computes a multiple of the generator, here
    // a random Q that is on the curve.
    ASSERT_EQ(EC_POINT_mul(group.get(), random.get(), randomBelow(n).get(), nullptr, nullptr, context.get()), 1);
    // n - 1 acts as -1 on points of order n, so it produces opposite points without being a small
    // scalar.
    Bn nMinusOne(BN_dup(n));
    BN_sub_word(nMinusOne.get(), 1);
    // n + 1 is even: its digits above bit 0 make (n + 1) / 2 G, doubled to G just before Q's digit 1 is added.
    Bn nPlusOne(BN_dup(n));
    BN_add_word(nPlusOne.get(), 1);
    // Scalars sharing their high part and differing in low bits: with Q = -G the running sum is infinity
    // once the shared part is done, and the low digits carry on from there.
    Bn shared = randomBelow(n);
    // Shifting right and back clears the low 70 bits. Both numbers added below are under 2^20, so
    // no carry reaches the shared high part.
    BN_rshift(shared.get(), shared.get(), 70);
    BN_lshift(shared.get(), shared.get(), 70);
    Bn sharedPlusSmall(BN_dup(shared.get()));
    BN_add_word(sharedPlusSmall.get(), 0x5A5A5);
    Bn sharedPlusOther(BN_dup(shared.get()));
    BN_add_word(sharedPlusOther.get(), 0x3C3C3);

    // Holds borrowed pointers; the numbers and points declared around it must outlive the case
    // list.
    struct Case
    {
        const char* name;
        const BIGNUM* u1;
        const BIGNUM* u2;
        const EC_POINT* q;
    };
    Bn zero = bnOfWord(0);
    Bn one = bnOfWord(1);
    Bn two = bnOfWord(2);
    std::vector<Bn> randomScalars;
    for (int i = 0; i < 8; ++i)
        randomScalars.push_back(randomBelow(n));
    // Names state the event a case provokes. With Q = -G the result is (u1 - u2) G: the midway
    // case ends at (0x5A5A5 - 0x3C3C3) G = 0x1E1E2 G, although its running sum passes through
    // infinity. With Q = G, n - 1 taken twice gives -2G.
    std::vector<Case> cases = {
        {"both zero", zero.get(), zero.get(), random.get()},
        {"u1 zero", zero.get(), randomScalars[0].get(), random.get()},
        {"u2 zero", randomScalars[1].get(), zero.get(), random.get()},
        {"ones with Q = G: the first additions double", one.get(), one.get(), g},
        {"one and two with Q = G", one.get(), two.get(), g},
        {"ones with Q = -G: infinity", one.get(), one.get(), minusG.get()},
        {"n - 1 and 1 with Q = G: infinity", nMinusOne.get(), one.get(), g},
        {"n + 1 and 1 with Q = G: adding Q doubles", nPlusOne.get(), one.get(), g},
        {"n + 1 and 1 with Q = -G: adding Q gives infinity", nPlusOne.get(), one.get(), minusG.get()},
        {"n - 1 and n - 1 with Q = G", nMinusOne.get(), nMinusOne.get(), g},
        {"n - 1 and n - 1 with Q = -G: infinity", nMinusOne.get(), nMinusOne.get(), minusG.get()},
        {"equal random scalars with Q = G", randomScalars[2].get(), randomScalars[2].get(), g},
        {"equal random scalars with Q = -G: infinity", randomScalars[2].get(), randomScalars[2].get(), minusG.get()},
        {"infinity midway with Q = -G", sharedPlusSmall.get(), sharedPlusOther.get(), minusG.get()},
        {"a shared high part with Q = G", sharedPlusSmall.get(), sharedPlusOther.get(), g},
        {"n - 1 with a random Q", nMinusOne.get(), nMinusOne.get(), random.get()},
    };
    // Pairs neighbouring scalars, 2 with 3 up to 6 with 7, which adds five random cases.
    for (std::size_t i = 2; i + 1 < randomScalars.size(); ++i)
        cases.push_back({"random", randomScalars[i].get(), randomScalars[i + 1].get(), random.get()});
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        Point expected(EC_POINT_new(group.get()));
        // OpenSSL takes the generator's scalar first, then the point and its scalar, giving u1 G +
        // u2 Q.
        ASSERT_EQ(EC_POINT_mul(group.get(), expected.get(), entry.u1, entry.q, entry.u2, context.get()), 1);
        Bn qx(BN_new());
        Bn qy(BN_new());
        ASSERT_EQ(EC_POINT_get_affine_coordinates(group.get(), entry.q, qx.get(), qy.get(), context.get()), 1);
        Element x;
        Element y;
        // Scalars and coordinates go in as plain values and the result comes back plain, so x and
        // y are compared below without conversion. A false return means the sum is infinity.
        const bool finite = curve->LinearCombination(elementOfBn<N>(entry.u1), elementOfBn<N>(entry.u2),
                                                     elementOfBn<N>(qx.get()), elementOfBn<N>(qy.get()), x, y);
        ASSERT_EQ(finite, EC_POINT_is_at_infinity(group.get(), expected.get()) == 0);
        // Infinity has no affine coordinates, so neither x and y nor OpenSSL's counterparts can be
        // read.
        if (!finite)
            continue;
        Bn ex(BN_new());
        Bn ey(BN_new());
        ASSERT_EQ(EC_POINT_get_affine_coordinates(group.get(), expected.get(), ex.get(), ey.get(), context.get()), 1);
        EXPECT_TRUE(sameValue<N>(x, ex.get()));
        EXPECT_TRUE(sameValue<N>(y, ey.get()));
    }
}

}  // namespace

TEST(EcFixedWidthCurveTest, P256ArithmeticAgreesWithOpenssl)
{
    checkCurveAgainstOpenssl<4>(corelib::kEcCurveP256, NID_X9_62_prime256v1);
}

TEST(EcFixedWidthCurveTest, P384ArithmeticAgreesWithOpenssl)
{
    checkCurveAgainstOpenssl<6>(corelib::kEcCurveP384, NID_secp384r1);
}

TEST(EcFixedWidthCurveTest, OnlyCurvesOfTheTemplatesWidthHaveAnInstance)
{
    EXPECT_EQ(corelib::FixedWidthCurve<4>::ForCurve(corelib::kEcCurveP384), nullptr);
    EXPECT_EQ(corelib::FixedWidthCurve<6>::ForCurve(corelib::kEcCurveP256), nullptr);
    // P-521 needs nine 64-bit limbs, so four cannot hold it.
    EXPECT_EQ(corelib::FixedWidthCurve<4>::ForCurve(corelib::kEcCurveP521), nullptr);
    corelib::MontgomeryField<4> even;
    // The value 2^255 + 2 fills all four limbs but is even. Montgomery reduction needs an inverse
    // of the modulus modulo a power of two, which exists for odd numbers alone, so Init must
    // refuse it.
    const std::uint64_t evenModulus[4] = {2, 0, 0, std::uint64_t{1} << 63};
    EXPECT_FALSE(even.Init(evenModulus));
}
