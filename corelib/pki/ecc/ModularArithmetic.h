#pragma once

#include <cstdint>

#include "corelib/pki/bigint/BigInteger.h"
#include "corelib/pki/ecc/EcCurveParameters.h"

namespace corelib
{

// Arithmetic modulo one number owned elsewhere, with the fixed-word reductions for the three curve primes in
// place of division. Operands have the modulus's width and lie in [0, m); so do results. Nothing here is
// constant-time: the running time follows the values (carries, reduction loops, the division for other
// moduli), which is sound only because signature checks handle public values alone.
class ModularArithmetic
{
public:
    explicit ModularArithmetic(const BigInteger* modulus) noexcept;
    ModularArithmetic(const ModularArithmetic&) = delete;
    ModularArithmetic& operator=(const ModularArithmetic&) = delete;

    bool Add(BigInteger& out, const BigInteger& a, const BigInteger& b) noexcept;
    bool AddInPlace(BigInteger& out, const BigInteger& b) noexcept;
    bool Sub(BigInteger& out, const BigInteger& a, const BigInteger& b) noexcept;
    bool SubInPlace(BigInteger& out, const BigInteger& b) noexcept;
    // m - a; for a = 0 this is m itself.
    bool Negate(BigInteger& out, const BigInteger& a) noexcept;
    bool Mul(BigInteger& out, const BigInteger& a, const BigInteger& b) noexcept;
    // a times a signed constant; a negative constant is taken as m - |c|.
    bool MulSmall(BigInteger& out, const BigInteger& a, std::int32_t c) noexcept;

    // The checked forms test the widths, and do nothing once a step has failed: a sequence of them is
    // written straight through and its success read once from IsOk at the end.
    bool CheckWidths(const BigInteger& a, const BigInteger& b) noexcept;
    bool CheckedMul(BigInteger& out, const BigInteger& a, const BigInteger& b) noexcept;
    bool CheckedMulInPlace(BigInteger& out, const BigInteger& b) noexcept;
    bool CheckedSquare(BigInteger& out, const BigInteger& a) noexcept;
    bool CheckedSquareInPlace(BigInteger& out) noexcept;
    bool CheckedAddInPlace(BigInteger& out, const BigInteger& b) noexcept;
    bool CheckedSub(BigInteger& out, const BigInteger& a, const BigInteger& b) noexcept;
    bool CheckedSubInPlace(BigInteger& out, const BigInteger& b) noexcept;
    bool CheckedMulSmall(BigInteger& out, const BigInteger& a, std::int32_t c) noexcept;

    bool IsOk() const noexcept { return m_ok; }
    EcCurveKind GetKind() const noexcept { return m_kind; }
    const BigInteger& GetModulus() const noexcept { return *m_modulus; }

protected:
    // Lowers the sticky flag when a step failed or left its output at another width.
    bool settle(bool result, const BigInteger& out) noexcept;
    bool hasWidth(const BigInteger& value) const noexcept { return value.GetWidth() == m_modulus->GetWidth(); }

private:
    bool reduceP256(BigInteger& out) noexcept;
    bool reduceP384(BigInteger& out) noexcept;
    bool reduceP521(BigInteger& out) noexcept;
    bool normalise(BigInteger& out) noexcept;

    const BigInteger* m_modulus;
    bool m_ok = true;
    EcCurveKind m_kind = kEcCurveNone;
    BigInteger m_product;
    BigInteger m_small;
};

}  // namespace corelib
