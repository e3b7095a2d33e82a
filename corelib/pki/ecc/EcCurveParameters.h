#pragma once

#include <cstdint>

#include "corelib/pki/bigint/BigInteger.h"
#include "corelib/pki/ecc/EcPoint.h"

namespace corelib
{

// The named prime curves; 0 stands for no curve or a modulus that is none of their field primes.
enum EcCurveKind : std::uint32_t
{
    kEcCurveNone = 0,
    kEcCurveP256 = 1,
    kEcCurveP384 = 2,
    kEcCurveP521 = 3,
};

// Domain parameters of one curve y^2 = x^3 + a*x + b over GF(p). Every number has the same width, wider
// than the values need, so that the top bit of the top limb can carry the sign of an intermediate result.
struct EcCurveParameters
{
    std::uint32_t coordinateLength = 0;  // L, bytes of one coordinate or scalar
    std::uint32_t width = 0;             // limbs of every number below
    BigInteger a;
    BigInteger b;
    BigInteger p;
    EcPoint G;  // base point, Z = 1
    BigInteger n;
    BigInteger h;
};

// Fills every field for a named curve; false for any other number or when a number cannot be sized.
bool loadEcCurveParameters(EcCurveParameters& parameters, EcCurveKind kind) noexcept;
// The curve whose field prime the modulus is (same width and value), else kEcCurveNone.
EcCurveKind ecCurveKindOfPrime(const BigInteger& modulus) noexcept;

}  // namespace corelib
