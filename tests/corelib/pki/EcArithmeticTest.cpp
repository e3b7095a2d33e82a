#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "corelib/pki/ecc/EcCurveParameters.h"
#include "corelib/pki/ecc/ModularArithmetic.h"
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
    ASSERT_TRUE(out.SetWidth(p.GetWidth()));
    std::uint64_t* limbs = out.GetLimbs();
    const std::uint32_t bits = p.GetBitLength();
    for (std::uint32_t i = 0; i < p.GetWidth(); ++i)
        limbs[i] = 64 * i < bits ? random() : 0;
    if (bits % 64 != 0)
        limbs[bits / 64] &= (std::uint64_t{1} << (bits % 64)) - 1;
    BigInteger quotient;
    BigInteger rest;
    ASSERT_TRUE(quotient.DivMod(rest, out, p));
    ASSERT_TRUE(out.Assign(rest));
}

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
    std::mt19937_64 random(20261219);
    for (const EcCurveKind kind : kArithmeticCurves)
    {
        EcCurveParameters curve;
        ASSERT_TRUE(corelib::loadEcCurveParameters(curve, kind));
        ModularArithmetic field(&curve.p);
        ASSERT_EQ(field.GetKind(), kind);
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
            ASSERT_TRUE(expected.MulMod(a, b, curve.p));
            EXPECT_TRUE(fast.Equals(expected)) << "curve " << kind << " round " << round;
        }
        // Sums and differences wrap into [0, p).
        BigInteger sum;
        BigInteger difference;
        ASSERT_TRUE(field.Add(sum, operands[2], operands[3]));  // (p - 1) + (p - 2) = p - 3
        EXPECT_TRUE(sum.Equals(curve.a));
        ASSERT_TRUE(field.Sub(difference, operands[1], operands[2]));  // 1 - (p - 1) = 2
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
    ASSERT_TRUE(narrow.SetWidth(2));
    narrow.SetSmall(5);
    BigInteger out;
    EXPECT_TRUE(field.CheckedMul(out, curve.G.X, curve.G.Y));
    EXPECT_FALSE(field.CheckedMul(out, curve.G.X, narrow));
    EXPECT_FALSE(field.IsOk());
    EXPECT_FALSE(field.CheckedMul(out, curve.G.X, curve.G.Y));
    EXPECT_FALSE(field.IsOk());
    // A modulus that is no curve prime takes the division path.
    EXPECT_EQ(ModularArithmetic(&curve.n).GetKind(), corelib::kEcCurveNone);
}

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
    ASSERT_TRUE(curve.AddInPlace(shifted.Y, one));
    EXPECT_FALSE(curve.IsOnCurve(shifted));
}

TEST_P(EcCurveTest, AdditionHandlesEqualOppositeAndInfinitePoints)
{
    WeierstrassJacobian curve(&m_curve);
    // G + G doubles.
    EcPoint sum;
    ASSERT_TRUE(curve.CopyPoint(sum, m_curve.G));
    ASSERT_TRUE(curve.AddPoints(sum, m_curve.G));
    EcPoint doubled;
    ASSERT_TRUE(curve.CopyPoint(doubled, m_curve.G));
    ASSERT_TRUE(curve.DoublePoint(doubled));
    EXPECT_EQ(curve.ComparePoints(sum, doubled), WeierstrassCurve::kPointsEqual);
    EXPECT_TRUE(curve.IsOnCurve(sum));
    // 2G + G = 3G, the general addition, seen in another Jacobian representation of the same point.
    EcPoint three;
    ASSERT_TRUE(curve.CopyPoint(three, doubled));
    ASSERT_TRUE(curve.AddPoints(three, m_curve.G));
    EXPECT_TRUE(curve.IsOnCurve(three));
    EcPoint threeAgain;
    BigInteger k;
    ASSERT_TRUE(k.SetWidth(m_curve.width));
    k.SetSmall(3);
    ASSERT_TRUE(curve.ScalarMultiply(threeAgain, m_curve.G, k));
    EXPECT_EQ(curve.ComparePoints(three, threeAgain), WeierstrassCurve::kPointsEqual);
    EcPoint affine;
    ASSERT_TRUE(curve.ToAffine(affine, three));
    EXPECT_TRUE(affine.Z.IsOne());
    EXPECT_EQ(curve.ComparePoints(affine, three), WeierstrassCurve::kPointsEqual);
    // G + (-G) is infinity.
    EcPoint minusG;
    ASSERT_TRUE(curve.CopyPoint(minusG, m_curve.G));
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
    EXPECT_TRUE(unchanged.X.Equals(three.X) && unchanged.Y.Equals(three.Y) && unchanged.Z.Equals(three.Z));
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
    nMinusOne.GetLimbs()[0] -= 1;  // n is odd
    ASSERT_TRUE(curve.ScalarMultiply(r, m_curve.G, nMinusOne));
    EXPECT_EQ(curve.ComparePoints(r, m_curve.G), WeierstrassCurve::kPointsOpposite);
    // A scalar with its top bit set and the point at infinity are refused.
    BigInteger negative;
    ASSERT_TRUE(negative.SetWidth(m_curve.width));
    negative.GetLimbs()[m_curve.width - 1] = std::uint64_t{1} << 63;
    EXPECT_FALSE(curve.ScalarMultiply(r, m_curve.G, negative));
    EcPoint infinity;
    ASSERT_TRUE(curve.SetInfinity(infinity));
    EXPECT_FALSE(curve.ScalarMultiply(r, infinity, m_curve.n));
}

INSTANTIATE_TEST_SUITE_P(NamedCurves, EcCurveTest,
                         ::testing::Values(corelib::kEcCurveP256, corelib::kEcCurveP384, corelib::kEcCurveP521));
