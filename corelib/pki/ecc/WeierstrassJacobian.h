#pragma once

#include "corelib/pki/ecc/WeierstrassCurve.h"

namespace corelib
{

// Point arithmetic in Jacobian coordinates, which needs no field inversion until the result is turned back
// into affine form. Right-to-left double-and-add takes time that follows the scalar's bits: it is used only
// on the public scalars of a signature check, never on a private key.
class WeierstrassJacobian : public WeierstrassCurve
{
public:
    explicit WeierstrassJacobian(const EcCurveParameters* parameters) noexcept : WeierstrassCurve(parameters) {}

    int ComparePoints(const EcPoint& p, const EcPoint& q) noexcept override;
    bool IsOnCurve(const EcPoint& p) noexcept override;
    bool AddPoints(EcPoint& p, const EcPoint& q) noexcept override;
    bool DoublePoint(EcPoint& p) noexcept override;

    // r = k * p; false for p at infinity or a k with its top bit set.
    bool ScalarMultiply(EcPoint& r, const EcPoint& p, const BigInteger& k) noexcept;
    bool ToAffine(EcPoint& out, const EcPoint& p) noexcept;
    bool SetInfinity(EcPoint& p) noexcept;
    bool CopyPoint(EcPoint& out, const EcPoint& p) noexcept;
    static bool IsInfinity(const EcPoint& p) noexcept { return p.Z.IsZero(); }
    // With U = X * Z'^2 and S = Y * Z'^3 of two points: kPointsDiffer when U1 != U2, else kPointsEqual
    // when S1 = S2, kPointsOpposite when S1 = -S2, kPointsFailed when the negation failed.
    int CompareCoordinates(const BigInteger& u1, const BigInteger& s1, const BigInteger& u2,
                           const BigInteger& s2) noexcept;

private:
    bool checkedCopy(BigInteger& out, const BigInteger& a) noexcept;
    // U1, S1, U2, S2 into m_u1, m_s1, m_u2, m_s2, and Z1^2, Z2^2 into m_z1z1, m_z2z2.
    bool crossCoordinates(const EcPoint& p, const EcPoint& q) noexcept;

    BigInteger m_z1z1;
    BigInteger m_z2z2;
    BigInteger m_u1;
    BigInteger m_u2;
    BigInteger m_s1;
    BigInteger m_s2;
    BigInteger m_h;
    BigInteger m_i;
    BigInteger m_j;
    BigInteger m_r;
    BigInteger m_v;
    BigInteger m_t;
};

}  // namespace corelib
