#pragma once

#include "corelib/pki/ecc/EcCurveParameters.h"
#include "corelib/pki/ecc/EcPoint.h"
#include "corelib/pki/ecc/ModularArithmetic.h"

namespace corelib
{

// A short Weierstrass curve over GF(p): the field arithmetic of the base and the point operations a
// coordinate system provides. Points have the curve's width.
class WeierstrassCurve : public ModularArithmetic
{
public:
    static constexpr int kPointsDiffer = 0;
    static constexpr int kPointsEqual = 1;
    static constexpr int kPointsOpposite = 2;
    static constexpr int kPointsFailed = 3;

    explicit WeierstrassCurve(const EcCurveParameters* parameters) noexcept
        : ModularArithmetic(&parameters->p), m_parameters(parameters)
    {
    }
    virtual ~WeierstrassCurve() = default;

    // kPointsEqual, kPointsOpposite (P = -Q), kPointsDiffer, or kPointsFailed when the arithmetic failed.
    virtual int ComparePoints(const EcPoint& p, const EcPoint& q) noexcept = 0;
    virtual bool IsOnCurve(const EcPoint& p) noexcept = 0;
    // p = p + q.
    virtual bool AddPoints(EcPoint& p, const EcPoint& q) noexcept = 0;
    // p = 2p.
    virtual bool DoublePoint(EcPoint& p) noexcept = 0;

    const EcCurveParameters& GetParameters() const noexcept { return *m_parameters; }

protected:
    const EcCurveParameters* m_parameters;
};

}  // namespace corelib
