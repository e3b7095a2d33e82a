#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/pki/bigint/BigInteger.h"
#include "corelib/pki/ecc/EcCurveParameters.h"
#include "corelib/pki/ecc/EcPoint.h"
#include "corelib/pki/ecc/MontgomeryField.h"

namespace corelib
{

// The signature check of a curve with a = -3 whose prime and order fill exactly N limbs (P-256 with 4, P-384
// with 6), on fixed-width Montgomery numbers. u1 G + u2 Q is one interleaved multiplication: the doublings are
// shared, u2 is taken in width-5 NAF digits over odd multiples of Q made per check, and u1 in width-7 NAF
// digits over a table of odd multiples of G made once per curve. One instance per curve lives for the whole
// process and is read by any number of threads at once; a check keeps all its state on the stack.
template <std::size_t N>
class FixedWidthCurve
{
public:
    using Field = MontgomeryField<N>;
    using Element = typename Field::Element;

    // The shared instance for the curve, built on first use; null for a curve of another width.
    static const FixedWidthCurve* ForCurve(EcCurveKind kind) noexcept;

    explicit FixedWidthCurve(EcCurveKind kind) noexcept;
    bool IsReady() const noexcept { return m_ready; }

    // r and s in [1, n - 1], e below 2^(64 N), Q's affine coordinates below p, all plain limbs: whether the
    // x-coordinate of (e / s) G + (r / s) Q, reduced modulo n, equals r.
    bool VerifySignature(const Element& e, const Element& r, const Element& s, const Element& qx,
                         const Element& qy) const noexcept;
    // u1 G + u2 Q for scalars below 2^(64 N) and an affine Q; false when the sum is the point at infinity,
    // else its affine coordinates in x and y.
    bool LinearCombination(const Element& u1, const Element& u2, const Element& qx, const Element& qy, Element& x,
                           Element& y) const noexcept;

    const Element& Order() const noexcept { return m_order.Modulus(); }
    const Element& Prime() const noexcept { return m_field.Modulus(); }

private:
    static constexpr int kBaseWindow = 7;
    static constexpr int kPointWindow = 5;
    static constexpr std::size_t kBaseTableSize = std::size_t{1} << (kBaseWindow - 2);
    static constexpr std::size_t kPointTableSize = std::size_t{1} << (kPointWindow - 2);
    static constexpr std::size_t kMaxDigits = 64 * N + 1;

    // Jacobian coordinates in Montgomery form; Z = 0 is the point at infinity.
    struct Point
    {
        Element x;
        Element y;
        Element z;
    };
    struct AffinePoint
    {
        Element x;
        Element y;
    };

    void doublePoint(Point& p) const noexcept;
    void addPoint(Point& p, const Point& q) const noexcept;
    void addAffinePoint(Point& p, const Element& x, const Element& y) const noexcept;
    // u1 G + u2 Q with Q in Montgomery form.
    void combine(Point& out, const Element& u1, const Element& u2, const Element& qx, const Element& qy) const noexcept;
    void toAffine(AffinePoint& out, const Point& p) const noexcept;
    // Width-w NAF digits of k, least significant first; the number of digits.
    static std::size_t recode(std::int8_t (&digits)[kMaxDigits], const Element& k, int window) noexcept;

    Field m_field;
    Field m_order;
    // (2i + 1) G, affine, in Montgomery form.
    AffinePoint m_base[kBaseTableSize];
    bool m_ready = false;
};

// The ECDSA check of ECCDSA::Verify on the fixed-width arithmetic where the curve has it: 1 the signature
// holds, 0 it does not, -1 when the curve or the values are not ones it serves (the caller then takes the
// general path). Numbers are at the curve's width.
int verifyOnFixedWidthCurve(const EcCurveParameters& curve, const BigInteger& e, const BigInteger& r,
                            const BigInteger& s, const EcPoint& q) noexcept;

}  // namespace corelib
