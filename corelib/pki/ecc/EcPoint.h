#pragma once

#include "corelib/pki/bigint/BigInteger.h"

namespace corelib
{

// A curve point in Jacobian coordinates: the affine point is (X / Z^2, Y / Z^3); Z = 0 is the point at
// infinity, kept as (0, 1, 0).
struct EcPoint
{
    BigInteger X;
    BigInteger Y;
    BigInteger Z;
};

}  // namespace corelib
