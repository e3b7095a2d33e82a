/*
 * Checks ECDSA signatures on P-256 and P-384 with numbers of a fixed 4 or 6 limbs in Montgomery
 * form. verifyOnFixedWidthCurve picks the width, verifyAtWidth copies the big integers into limbs
 * and tests their ranges, and VerifySignature derives two scalars, has combine form u1 G + u2 Q
 * and compares the x of the sum with r. Each width has one curve object, built on first use with a
 * table of odd multiples of G and read-only afterwards. A result of -1 means the input was not
 * handled here and the caller must take the general path.
 */
#include "corelib/pki/ecc/FixedWidthCurve.h"

namespace corelib
{

namespace
{

// Copies the low N limbs. A wider number is taken if its extra limbs are zero: with N = 4, a
// five-limb value needs limb 4 to be 0. A narrower one is refused, since the copy would read past
// its end.
template <std::size_t N>
bool fixedWidthElementOf(typename MontgomeryField<N>::Element& out, const BigInteger& value) noexcept
{
    const std::uint32_t width = value.GetWidth();
    if (width < N)
        return false;
    const std::uint64_t* limbs = value.GetLimbs();
    for (std::uint32_t i = N; i < width; ++i)
    {
        if (limbs[i] != 0)
            return false;
    }
    for (std::size_t i = 0; i < N; ++i)
        out.limb[i] = limbs[i];
    return true;
}

// Below the bound and, for a scalar of the signature, not zero.
template <std::size_t N>
bool fixedWidthIsBelow(const typename MontgomeryField<N>::Element& a,
                       const typename MontgomeryField<N>::Element& bound) noexcept
{
    typename MontgomeryField<N>::Element difference;
    // The subtraction borrows exactly when a is less than bound, so equal values count as not
    // below.
    return MontgomeryField<N>::subtractRaw(difference, a, bound) != 0;
}

// Gives 1 for a valid signature, 0 for an invalid one and -1 for input left to the general path,
// so -1 must not be read as a rejection. e has no range test because the multiplication modulo n
// reduces it.
template <std::size_t N>
int verifyAtWidth(EcCurveKind kind, const BigInteger& e, const BigInteger& r, const BigInteger& s,
                  const EcPoint& q) noexcept
{
    using Curve = FixedWidthCurve<N>;
    const Curve* curve = Curve::ForCurve(kind);
    typename Curve::Element limbsE;
    typename Curve::Element limbsR;
    typename Curve::Element limbsS;
    typename Curve::Element qx;
    typename Curve::Element qy;
    if (curve == nullptr || !fixedWidthElementOf<N>(limbsE, e) || !fixedWidthElementOf<N>(limbsR, r) ||
        !fixedWidthElementOf<N>(limbsS, s) || !fixedWidthElementOf<N>(qx, q.X) || !fixedWidthElementOf<N>(qy, q.Y))
        return -1;
    // Values outside the ranges the import guarantees go the general way, which defines what they give.
    if (Curve::Field::IsZero(limbsR) || Curve::Field::IsZero(limbsS) || !fixedWidthIsBelow<N>(limbsR, curve->Order()) ||
        !fixedWidthIsBelow<N>(limbsS, curve->Order()) || !fixedWidthIsBelow<N>(qx, curve->Prime()) ||
        !fixedWidthIsBelow<N>(qy, curve->Prime()) || !q.Z.IsOne())
        return -1;
    return curve->VerifySignature(limbsE, limbsR, limbsS, qx, qy) ? 1 : 0;
}

}  // namespace

// A build that failed is remembered as well: the static stays not ready and later calls get null
// again, which sends every check of that curve to the general path.
template <std::size_t N>
const FixedWidthCurve<N>* FixedWidthCurve<N>::ForCurve(EcCurveKind kind) noexcept
{
    // Built once, on first use; the initialisation of a function's static is thread-safe.
    if constexpr (N == 4)
    {
        if (kind != kEcCurveP256)
            return nullptr;
        static const FixedWidthCurve p256(kEcCurveP256);
        return p256.IsReady() ? &p256 : nullptr;
    }
    else if constexpr (N == 6)
    {
        if (kind != kEcCurveP384)
            return nullptr;
        static const FixedWidthCurve p384(kEcCurveP384);
        return p384.IsReady() ? &p384 : nullptr;
    }
    else
    {
        return nullptr;
    }
}

// m_ready is set after the last table entry, so each early return leaves a curve that ForCurve
// will not hand out.
template <std::size_t N>
FixedWidthCurve<N>::FixedWidthCurve(EcCurveKind kind) noexcept
{
    EcCurveParameters parameters;
    Element prime;
    Element order;
    Element gx;
    Element gy;
    if (!loadEcCurveParameters(parameters, kind) || !fixedWidthElementOf<N>(prime, parameters.p) ||
        !fixedWidthElementOf<N>(order, parameters.n) || !fixedWidthElementOf<N>(gx, parameters.G.X) ||
        !fixedWidthElementOf<N>(gy, parameters.G.Y) || !m_field.Init(prime.limb) || !m_order.Init(order.limb))
        return;
    // The doubling formulas below take a = -3.
    Element a;
    Element three{};
    three.limb[0] = 3;
    // Computes p - 3 in place, which is -3 modulo p, and compares it with a. Both are plain
    // numbers here, not yet in Montgomery form.
    if (!fixedWidthElementOf<N>(a, parameters.a) || Field::subtractRaw(three, prime, three) != 0 ||
        !Field::Equal(a, three))
        return;
    Point g;
    m_field.ToMontgomery(g.x, gx);
    m_field.ToMontgomery(g.y, gy);
    g.z = m_field.One();
    Point twice = g;
    doublePoint(twice);
    Point multiple = g;
    // Entry i becomes (2i + 1) G: G, 3G, 5G and so on, by adding 2G each time. combine finds the
    // odd digit d at d >> 1, so 5 leads to entry 2. The entries are made affine once, at one
    // inversion each, so that every later addition can use the cheaper addAffinePoint.
    for (std::size_t i = 0; i < kBaseTableSize; ++i)
    {
        if (i > 0)
            addPoint(multiple, twice);
        toAffine(m_base[i], multiple);
    }
    m_ready = true;
}

// dbl-2001-b for a = -3: 3M + 5S.
template <std::size_t N>
void FixedWidthCurve<N>::doublePoint(Point& p) const noexcept
{
    // Infinity doubles to itself; combine starts there, so its first doubling ends here.
    if (Field::IsZero(p.z))
        return;
    Element delta;
    Element gamma;
    Element beta;
    Element alpha;
    Element t;
    m_field.Square(delta, p.z);
    m_field.Square(gamma, p.y);
    m_field.Mul(beta, p.x, gamma);
    // With a = -3 the slope term 3 X^2 + a Z^4 factors into 3 (X - Z^2)(X + Z^2), one
    // multiplication instead of separate squarings.
    m_field.Sub(t, p.x, delta);
    m_field.Add(alpha, p.x, delta);
    m_field.Mul(alpha, alpha, t);
    m_field.Add(t, alpha, alpha);
    m_field.Add(alpha, alpha, t);  // 3 (X - delta)(X + delta)
    // Z3 = (Y + Z)^2 - gamma - delta, before Y is overwritten.
    m_field.Add(t, p.y, p.z);
    m_field.Square(p.z, t);
    m_field.Sub(p.z, p.z, gamma);
    m_field.Sub(p.z, p.z, delta);
    // X3 = alpha^2 - 8 beta.
    m_field.Add(beta, beta, beta);
    m_field.Add(beta, beta, beta);  // 4 beta
    m_field.Square(p.x, alpha);
    // 8 beta goes into t because the Y3 step still needs beta at 4 beta.
    m_field.Add(t, beta, beta);
    m_field.Sub(p.x, p.x, t);
    // Y3 = alpha (4 beta - X3) - 8 gamma^2.
    m_field.Sub(beta, beta, p.x);
    m_field.Mul(p.y, alpha, beta);
    m_field.Square(gamma, gamma);
    m_field.Add(gamma, gamma, gamma);
    m_field.Add(gamma, gamma, gamma);
    m_field.Add(gamma, gamma, gamma);
    m_field.Sub(p.y, p.y, gamma);
}

// add-2007-bl: 11M + 5S. Equal points double, opposite ones give infinity.
template <std::size_t N>
void FixedWidthCurve<N>::addPoint(Point& p, const Point& q) const noexcept
{
    if (Field::IsZero(q.z))
        return;
    if (Field::IsZero(p.z))
    {
        p = q;
        return;
    }
    Element z1z1;
    Element z2z2;
    Element u1;
    Element u2;
    Element s1;
    Element s2;
    m_field.Square(z1z1, p.z);
    m_field.Square(z2z2, q.z);
    // Scaling each x by the other point's Z^2, and each y by its Z^3, gives common denominators,
    // so the points can be compared and subtracted without an inversion.
    m_field.Mul(u1, p.x, z2z2);
    m_field.Mul(u2, q.x, z1z1);
    m_field.Mul(s1, p.y, q.z);
    m_field.Mul(s1, s1, z2z2);
    m_field.Mul(s2, q.y, p.z);
    m_field.Mul(s2, s2, z1z1);
    Element h;
    Element r;
    m_field.Sub(h, u2, u1);
    m_field.Sub(r, s2, s1);
    // Equal x means the same point or its opposite. The general formula has H as a factor of Z3
    // and would give infinity for both, so equal points must go to doublePoint. For opposites
    // clearing Z is enough, since infinity is recognised by Z alone.
    if (Field::IsZero(h))
    {
        if (Field::IsZero(r))
            doublePoint(p);
        else
            p.z = Element{};
        return;
    }
    Element i;
    Element j;
    Element v;
    m_field.Add(i, h, h);
    m_field.Square(i, i);
    m_field.Mul(j, h, i);
    // The doubled r and the factor 4 in i match a Z3 of 2 Z1 Z2 H, which is the same point as with
    // Z1 Z2 H but lets a squaring replace a multiplication.
    m_field.Add(r, r, r);
    m_field.Mul(v, u1, i);
    // Z3 = ((Z1 + Z2)^2 - Z1Z1 - Z2Z2) H
    m_field.Add(p.z, p.z, q.z);
    m_field.Square(p.z, p.z);
    m_field.Sub(p.z, p.z, z1z1);
    m_field.Sub(p.z, p.z, z2z2);
    m_field.Mul(p.z, p.z, h);
    // X3 = r^2 - J - 2V
    m_field.Square(p.x, r);
    m_field.Sub(p.x, p.x, j);
    m_field.Sub(p.x, p.x, v);
    m_field.Sub(p.x, p.x, v);
    // Y3 = r (V - X3) - 2 S1 J
    m_field.Sub(v, v, p.x);
    m_field.Mul(p.y, r, v);
    m_field.Mul(s1, s1, j);
    m_field.Add(s1, s1, s1);
    m_field.Sub(p.y, p.y, s1);
}

// madd-2007-bl, the second point affine (Z = 1): 7M + 4S.
template <std::size_t N>
void FixedWidthCurve<N>::addAffinePoint(Point& p, const Element& x, const Element& y) const noexcept
{
    if (Field::IsZero(p.z))
    {
        p.x = x;
        p.y = y;
        p.z = m_field.One();
        return;
    }
    Element z1z1;
    Element u2;
    Element s2;
    m_field.Square(z1z1, p.z);
    m_field.Mul(u2, x, z1z1);
    m_field.Mul(s2, y, p.z);
    m_field.Mul(s2, s2, z1z1);
    Element h;
    Element r;
    m_field.Sub(h, u2, p.x);
    m_field.Sub(r, s2, p.y);
    if (Field::IsZero(h))
    {
        if (Field::IsZero(r))
            doublePoint(p);
        else
            p.z = Element{};
        return;
    }
    Element hh;
    Element i;
    Element j;
    Element v;
    m_field.Square(hh, h);
    m_field.Add(i, hh, hh);
    m_field.Add(i, i, i);
    m_field.Mul(j, h, i);
    m_field.Add(r, r, r);
    m_field.Mul(v, p.x, i);
    // Z3 = (Z1 + H)^2 - Z1Z1 - HH
    m_field.Add(p.z, p.z, h);
    m_field.Square(p.z, p.z);
    m_field.Sub(p.z, p.z, z1z1);
    m_field.Sub(p.z, p.z, hh);
    // X3 = r^2 - J - 2V
    m_field.Square(p.x, r);
    m_field.Sub(p.x, p.x, j);
    m_field.Sub(p.x, p.x, v);
    m_field.Sub(p.x, p.x, v);
    // Y3 = r (V - X3) - 2 Y1 J
    m_field.Sub(v, v, p.x);
    // This product needs the old Y1, so it must come before p.y is overwritten.
    m_field.Mul(j, j, p.y);
    m_field.Mul(p.y, r, v);
    m_field.Add(j, j, j);
    m_field.Sub(p.y, p.y, j);
}

// Computes x = X / Z^2 and y = Y / Z^3 from a single inversion; the results stay in Montgomery
// form. p must not be infinity, because a zero Z has no inverse.
template <std::size_t N>
void FixedWidthCurve<N>::toAffine(AffinePoint& out, const Point& p) const noexcept
{
    Element zi;
    Element zi2;
    m_field.Invert(zi, p.z);
    m_field.Square(zi2, zi);
    m_field.Mul(out.x, p.x, zi2);
    m_field.Mul(zi2, zi2, zi);
    m_field.Mul(out.y, p.y, zi2);
}

// Writes k as signed digits, lowest first, each zero or odd and smaller in size than half of
// 2^window. A nonzero digit clears the low window bits, so at least window - 1 zeros follow it
// unless the digits end. With window 4, k = 15 gives digit 15 - 16 = -1 and leaves 16, hence -1,
// 0, 0, 0, 1, which is 16 - 1. A window above 8 would not fit std::int8_t.
template <std::size_t N>
std::size_t FixedWidthCurve<N>::recode(std::int8_t (&digits)[kMaxDigits], const Element& k, int window) noexcept
{
    // One limb more than k: subtracting a negative digit can carry above it.
    std::uint64_t v[N + 1];
    for (std::size_t i = 0; i < N; ++i)
        v[i] = k.limb[i];
    v[N] = 0;
    const std::int64_t full = std::int64_t{1} << window;
    const std::int64_t half = full >> 1;
    std::size_t count = 0;
    for (;;)
    {
        std::uint64_t any = 0;
        for (std::size_t i = 0; i <= N; ++i)
            any |= v[i];
        if (any == 0 || count == kMaxDigits)
            break;
        std::int64_t digit = 0;
        if ((v[0] & 1) != 0)
        {
            digit = static_cast<std::int64_t>(v[0] & static_cast<std::uint64_t>(full - 1));
            if (digit >= half)
                digit -= full;
            // v -= digit: the low window bits become zero, so only a borrow or carry moves up.
            const std::uint64_t low = v[0];
            v[0] = low - static_cast<std::uint64_t>(digit);
            if (digit > 0 && v[0] > low)
            {
                for (std::size_t i = 1; i <= N && v[i]-- == 0; ++i)
                {
                }
            }
            else if (digit < 0 && v[0] < low)
            {
                // Removing a negative digit adds to limb 0. If that wrapped, the carry climbs
                // until a limb does not become 0.
                for (std::size_t i = 1; i <= N && ++v[i] == 0; ++i)
                {
                }
            }
        }
        digits[count++] = static_cast<std::int8_t>(digit);
        for (std::size_t i = 0; i < N; ++i)
            v[i] = (v[i] >> 1) | (v[i + 1] << 63);
        v[N] >>= 1;
    }
    return count;
}

// Forms u1 G + u2 Q in one pass from the highest digit down, so both scalars share the same
// doublings. qx and qy must be in Montgomery form, and the sum may be infinity, which callers test
// by its Z.
template <std::size_t N>
void FixedWidthCurve<N>::combine(Point& out, const Element& u1, const Element& u2, const Element& qx,
                                 const Element& qy) const noexcept
{
    std::int8_t baseDigits[kMaxDigits];
    std::int8_t pointDigits[kMaxDigits];
    const std::size_t baseCount = recode(baseDigits, u1, kBaseWindow);
    const std::size_t pointCount = recode(pointDigits, u2, kPointWindow);

    // Q, 3Q, ..., 15Q. An arbitrary Q (the import does not test the curve equation) may reach infinity on the
    // way; the additions handle that like any other point.
    Point odd[kPointTableSize];
    odd[0].x = qx;
    odd[0].y = qy;
    odd[0].z = m_field.One();
    Point twice = odd[0];
    doublePoint(twice);
    for (std::size_t i = 1; i < kPointTableSize; ++i)
    {
        odd[i] = odd[i - 1];
        addPoint(odd[i], twice);
    }

    out = Point{};
    out.y = m_field.One();
    const Element zero{};
    // The shorter scalar reads as 0 above its own digits. If both scalars are 0 the loop does not
    // run and out stays at infinity.
    for (std::size_t position = baseCount > pointCount ? baseCount : pointCount; position-- > 0;)
    {
        doublePoint(out);
        const int pointDigit = position < pointCount ? pointDigits[position] : 0;
        if (pointDigit > 0)
        {
            addPoint(out, odd[pointDigit >> 1]);
        }
        else if (pointDigit < 0)
        {
            // Digit -3 selects entry 1, which is 3Q, and negating y turns it into -3Q. The copy
            // keeps the table entry intact for later digits.
            Point negative = odd[(-pointDigit) >> 1];
            m_field.Sub(negative.y, zero, negative.y);
            addPoint(out, negative);
        }
        const int baseDigit = position < baseCount ? baseDigits[position] : 0;
        if (baseDigit > 0)
        {
            const AffinePoint& entry = m_base[baseDigit >> 1];
            addAffinePoint(out, entry.x, entry.y);
        }
        else if (baseDigit < 0)
        {
            const AffinePoint& entry = m_base[(-baseDigit) >> 1];
            Element y;
            m_field.Sub(y, zero, entry.y);
            addAffinePoint(out, entry.x, y);
        }
    }
}

// Takes and returns plain coordinates. When the sum is infinity it returns false and leaves x and
// y unwritten.
template <std::size_t N>
bool FixedWidthCurve<N>::LinearCombination(const Element& u1, const Element& u2, const Element& qx, const Element& qy,
                                           Element& x, Element& y) const noexcept
{
    Element mx;
    Element my;
    m_field.ToMontgomery(mx, qx);
    m_field.ToMontgomery(my, qy);
    Point sum;
    combine(sum, u1, u2, mx, my);
    if (Field::IsZero(sum.z))
        return false;
    AffinePoint affine;
    toAffine(affine, sum);
    m_field.FromMontgomery(x, affine.x);
    m_field.FromMontgomery(y, affine.y);
    return true;
}

// Relies on the ranges verifyAtWidth has tested: r and s in [1, n - 1], qx and qy below p.
template <std::size_t N>
bool FixedWidthCurve<N>::VerifySignature(const Element& e, const Element& r, const Element& s, const Element& qx,
                                         const Element& qy) const noexcept
{
    // w = s^-1 mod n (n is prime), u1 = e w, u2 = r w. Multiplying a plain number by w R gives the plain
    // product, and e at or above n is reduced on the way.
    Element w;
    m_order.ToMontgomery(w, s);
    m_order.Invert(w, w);
    Element u1;
    Element u2;
    m_order.Mul(u1, e, w);
    m_order.Mul(u2, r, w);

    Element mx;
    Element my;
    m_field.ToMontgomery(mx, qx);
    m_field.ToMontgomery(my, qy);
    Point sum;
    combine(sum, u1, u2, mx, my);
    if (Field::IsZero(sum.z))
        return false;
    // x mod n = r with x = X / Z^2 below p < 2n: x is r or r + n, so compare X with r Z^2 and (r + n) Z^2
    // instead of inverting Z.
    Element zz;
    Element candidate;
    Element scaled;
    m_field.Square(zz, sum.z);
    m_field.ToMontgomery(candidate, r);
    m_field.Mul(scaled, candidate, zz);
    if (Field::Equal(scaled, sum.x))
        return true;
    std::uint64_t carry = 0;
    const Element& n = m_order.Modulus();
    for (std::size_t i = 0; i < N; ++i)
    {
        const unsigned __int128 v = static_cast<unsigned __int128>(r.limb[i]) + n.limb[i] + carry;
        candidate.limb[i] = static_cast<std::uint64_t>(v);
        carry = static_cast<std::uint64_t>(v >> 64);
    }
    // r + n counts only while it is below p. With small numbers p = 23 and n = 19, r = 2 also
    // allows x = 21, but r = 5 would need 24, which no x can be.
    if (carry != 0 || !fixedWidthIsBelow<N>(candidate, m_field.Modulus()))
        return false;
    m_field.ToMontgomery(candidate, candidate);
    m_field.Mul(scaled, candidate, zz);
    return Field::Equal(scaled, sum.x);
}

// The member bodies are in this source file, so other sources can link against just these two
// widths.
template class FixedWidthCurve<4>;
template class FixedWidthCurve<6>;

int verifyOnFixedWidthCurve(const EcCurveParameters& curve, const BigInteger& e, const BigInteger& r,
                            const BigInteger& s, const EcPoint& q) noexcept
{
    // 32 and 48 bytes are 4 and 6 limbs of 8 bytes. Only the length is read from curve; the
    // constants used come from the object ForCurve returns.
    switch (curve.coordinateLength)
    {
    case 32:
        return verifyAtWidth<4>(kEcCurveP256, e, r, s, q);
    case 48:
        return verifyAtWidth<6>(kEcCurveP384, e, r, s, q);
    default:
        return -1;
    }
}

}  // namespace corelib
