/*
 * Adds, doubles, compares and scales points held as (X, Y, Z) with x = X/Z^2 and y = Y/Z^3, so
 * that only ToAffine has to invert. ScalarMultiply drives AddPoints and DoublePoint; AddPoints
 * cross-multiplies both points first, and comparing the products picks addition, doubling or
 * infinity. The results of the Checked steps are not looked at one by one: IsOk is asked at the
 * end. The methods share the m_ members as scratch, so one object serves one calculation at a
 * time.
 */
#include "corelib/pki/ecc/WeierstrassJacobian.h"

namespace corelib
{

// Leaves out untouched once an earlier step has failed, so a copy can stand among the Checked
// steps.
bool WeierstrassJacobian::checkedCopy(BigInteger& out, const BigInteger& a) noexcept
{
    if (!IsOk())
        return false;
    return settle(out.Assign(a), out);
}

bool WeierstrassJacobian::SetInfinity(EcPoint& p) noexcept
{
    const std::uint32_t width = m_parameters->width;
    if (!p.X.SetWidth(width) || !p.Y.SetWidth(width) || !p.Z.SetWidth(width))
        return false;
    // Z = 0 alone marks infinity; X and Y just get a fixed form.
    p.X.SetSmall(0);
    p.Y.SetSmall(1);
    p.Z.SetSmall(0);
    return true;
}

bool WeierstrassJacobian::CopyPoint(EcPoint& out, const EcPoint& p) noexcept
{
    return out.X.Assign(p.X) && out.Y.Assign(p.Y) && out.Z.Assign(p.Z);
}

// Overwrites m_t, so no argument may live there. Equality is tested before the negation, so two
// points with S = 0 count as equal, not opposite.
int WeierstrassJacobian::CompareCoordinates(const BigInteger& u1, const BigInteger& s1, const BigInteger& u2,
                                            const BigInteger& s2) noexcept
{
    if (!u1.EqualsValue(u2))
        return kPointsDiffer;
    if (s1.EqualsValue(s2))
        return kPointsEqual;
    if (!Negate(m_t, s2))
        return kPointsFailed;
    return s1.EqualsValue(m_t) ? kPointsOpposite : kPointsDiffer;
}

// Cross-multiplying avoids a division: X1/Z1^2 = X2/Z2^2 exactly when X1 * Z2^2 = X2 * Z1^2. With
// X1 = 2, Z1 = 1 and X2 = 8, Z2 = 2 both sides are 8.
bool WeierstrassJacobian::crossCoordinates(const EcPoint& p, const EcPoint& q) noexcept
{
    CheckedSquare(m_z1z1, p.Z);
    CheckedSquare(m_z2z2, q.Z);
    CheckedMul(m_u1, p.X, m_z2z2);
    CheckedMul(m_u2, q.X, m_z1z1);
    CheckedMul(m_s1, p.Y, q.Z);
    CheckedMulInPlace(m_s1, m_z2z2);
    CheckedMul(m_s2, q.Y, p.Z);
    CheckedMulInPlace(m_s2, m_z1z1);
    return IsOk();
}

int WeierstrassJacobian::ComparePoints(const EcPoint& p, const EcPoint& q) noexcept
{
    if (!crossCoordinates(p, q))
        return kPointsFailed;
    return CompareCoordinates(m_u1, m_s1, m_u2, m_s2);
}

bool WeierstrassJacobian::IsOnCurve(const EcPoint& p) noexcept
{
    if (IsInfinity(p))
        return true;
    // Y^2 = X^3 + a X Z^4 + b Z^6; m_u1 holds the left side, m_u2 the right.
    CheckedSquare(m_z1z1, p.Z);
    CheckedSquare(m_z2z2, m_z1z1);  // Z^4
    CheckedSquare(m_u1, p.Y);
    CheckedSquare(m_u2, p.X);
    CheckedMulInPlace(m_u2, p.X);
    CheckedMul(m_t, m_parameters->a, p.X);
    CheckedMulInPlace(m_t, m_z2z2);
    CheckedAddInPlace(m_u2, m_t);
    CheckedMul(m_t, m_z2z2, m_z1z1);  // Z^6
    CheckedMulInPlace(m_t, m_parameters->b);
    CheckedAddInPlace(m_u2, m_t);
    return IsOk() && m_u1.EqualsValue(m_u2);
}

bool WeierstrassJacobian::AddPoints(EcPoint& p, const EcPoint& q) noexcept
{
    if (&p == &q)
        return DoublePoint(p);
    if (IsInfinity(p))
        return CopyPoint(p, q);
    if (IsInfinity(q))
        return true;
    if (!crossCoordinates(p, q))
        return false;
    switch (CompareCoordinates(m_u1, m_s1, m_u2, m_s2))
    {
    case kPointsOpposite:
        return SetInfinity(p);
    case kPointsEqual:
        // The addition below would have H = 0 and so Z3 = 0, which reads as infinity instead of
        // 2P.
        return DoublePoint(p);
    case kPointsFailed:
        return false;
    default:
        break;
    }
    // add-2007-bl, with U1, U2, S1, S2, Z1Z1 and Z2Z2 already at hand.
    CheckedSub(m_h, m_u2, m_u1);
    checkedCopy(m_i, m_h);
    CheckedAddInPlace(m_i, m_h);
    CheckedSquareInPlace(m_i);  // I = (2H)^2
    CheckedMul(m_j, m_h, m_i);
    CheckedSub(m_r, m_s2, m_s1);
    CheckedAddInPlace(m_r, m_r);
    CheckedMul(m_v, m_u1, m_i);
    // Z3 first: it is the last reader of Z1.
    checkedCopy(m_t, p.Z);
    CheckedAddInPlace(m_t, q.Z);
    CheckedSquare(p.Z, m_t);
    CheckedSubInPlace(p.Z, m_z1z1);
    CheckedSubInPlace(p.Z, m_z2z2);
    CheckedMulInPlace(p.Z, m_h);
    CheckedSquare(p.X, m_r);
    CheckedSubInPlace(p.X, m_j);
    CheckedSubInPlace(p.X, m_v);
    CheckedSubInPlace(p.X, m_v);
    // Y3 = r * (V - X3) - 2 * S1 * J, so the new X must be complete by now.
    CheckedSub(m_t, m_v, p.X);
    CheckedMul(p.Y, m_r, m_t);
    CheckedMul(m_t, m_s1, m_j);
    CheckedSubInPlace(p.Y, m_t);
    CheckedSubInPlace(p.Y, m_t);
    return IsOk();
}

// Y = 0 needs no case of its own: Z3 = 2 * Y * Z comes out as 0, which is infinity.
bool WeierstrassJacobian::DoublePoint(EcPoint& p) noexcept
{
    if (IsInfinity(p))
        return true;
    // dbl-2007-bl for any a. XX, YY, YYYY, ZZ, S, M live in m_z1z1, m_z2z2, m_u1, m_u2, m_s1, m_s2.
    BigInteger& xx = m_z1z1;
    BigInteger& yy = m_z2z2;
    BigInteger& yyyy = m_u1;
    BigInteger& zz = m_u2;
    BigInteger& s = m_s1;
    BigInteger& m = m_s2;
    CheckedSquare(xx, p.X);
    CheckedSquare(yy, p.Y);
    CheckedSquare(yyyy, yy);
    CheckedSquare(zz, p.Z);
    // S = 2 * ((X + YY)^2 - XX - YYYY) = 4 * X * YY, taken before X3 replaces X.
    checkedCopy(m_t, p.X);
    CheckedAddInPlace(m_t, yy);
    CheckedSquare(s, m_t);
    CheckedSubInPlace(s, xx);
    CheckedSubInPlace(s, yyyy);
    CheckedAddInPlace(s, s);
    CheckedMulSmall(m, xx, 3);
    CheckedSquare(m_t, zz);
    CheckedMulInPlace(m_t, m_parameters->a);
    CheckedAddInPlace(m, m_t);
    // Z3 before Y1 is overwritten.
    checkedCopy(m_t, p.Y);
    CheckedAddInPlace(m_t, p.Z);
    CheckedSquare(p.Z, m_t);
    CheckedSubInPlace(p.Z, yy);
    CheckedSubInPlace(p.Z, zz);
    CheckedSquare(p.X, m);
    CheckedSubInPlace(p.X, s);
    CheckedSubInPlace(p.X, s);
    CheckedSub(m_t, s, p.X);
    CheckedMul(p.Y, m, m_t);
    CheckedMulSmall(m_t, yyyy, 8);
    CheckedSubInPlace(p.Y, m_t);
    return IsOk();
}

// For k = 5 (binary 101) r takes P, t doubles twice to 4P, and r takes that too. For k = 0 r stays
// at infinity and the result is true.
bool WeierstrassJacobian::ScalarMultiply(EcPoint& r, const EcPoint& p, const BigInteger& k) noexcept
{
    if (IsInfinity(p) || k.IsNegative() || &r == &p)
        return false;
    EcPoint t;
    if (!CopyPoint(t, p) || !SetInfinity(r))
        return false;
    const std::uint32_t bits = k.GetBitLength();
    for (std::uint32_t bit = 0; bit < bits; ++bit)
    {
        if (k.TestBit(bit) && !AddPoints(r, t))
            return false;
        if (bit + 1 < bits && !DoublePoint(t))
            return false;
    }
    return true;
}

bool WeierstrassJacobian::ToAffine(EcPoint& out, const EcPoint& p) noexcept
{
    if (p.Z.IsOne())
        return CopyPoint(out, p);
    if (IsInfinity(p) || !m_i.ModInverse(p.Z, GetModulus()))
        return false;
    // m_j is 1/Z^2 for X, then 1/Z^3 for Y: (8, 24, 2) becomes (2, 3, 1).
    CheckedSquare(m_j, m_i);
    CheckedMul(out.X, p.X, m_j);
    CheckedMulInPlace(m_j, m_i);
    CheckedMul(out.Y, p.Y, m_j);
    if (!IsOk() || !out.Z.SetWidth(m_parameters->width))
        return false;
    out.Z.SetSmall(1);
    return true;
}

}  // namespace corelib
