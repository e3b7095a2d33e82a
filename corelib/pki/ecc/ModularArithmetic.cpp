#include "corelib/pki/ecc/ModularArithmetic.h"

#include "corelib/pki/bigint/Limbs.h"

namespace corelib
{

namespace
{

// One term of a fast reduction: the product's 32-bit words at these indexes (-1 for a zero word), least
// significant first, times a coefficient.
template <int Words>
struct ReductionTerm
{
    int coefficient;
    int words[Words];
};

// FIPS 186-4 D.2.3: T + 2 S1 + 2 S2 + S3 + S4 - D1 - D2 - D3 - D4.
constexpr ReductionTerm<8> kP256Terms[] = {
    {1, {0, 1, 2, 3, 4, 5, 6, 7}},         {2, {-1, -1, -1, 11, 12, 13, 14, 15}}, {2, {-1, -1, -1, 12, 13, 14, 15, -1}},
    {1, {8, 9, 10, -1, -1, -1, 14, 15}},   {1, {9, 10, 11, 13, 14, 15, 13, 8}},   {-1, {11, 12, 13, -1, -1, -1, 8, 10}},
    {-1, {12, 13, 14, 15, -1, -1, 9, 11}}, {-1, {13, 14, 15, 8, 9, 10, -1, 12}},  {-1, {14, 15, -1, 9, 10, 11, -1, 13}},
};

// FIPS 186-4 D.2.4: T + 2 S1 + S2 + S3 + S4 + S5 + S6 - D1 - D2 - D3.
constexpr ReductionTerm<12> kP384Terms[] = {
    {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {2, {-1, -1, -1, -1, 21, 22, 23, -1, -1, -1, -1, -1}},
    {1, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    {1, {21, 22, 23, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    {1, {-1, 23, -1, 20, 12, 13, 14, 15, 16, 17, 18, 19}},
    {1, {-1, -1, -1, -1, 20, 21, 22, 23, -1, -1, -1, -1}},
    {1, {20, -1, -1, 21, 22, 23, -1, -1, -1, -1, -1, -1}},
    {-1, {23, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
    {-1, {-1, 20, 21, 22, 23, -1, -1, -1, -1, -1, -1, -1}},
    {-1, {-1, -1, -1, 23, 23, -1, -1, -1, -1, -1, -1, -1}},
};

// The terms of a reduction gathered per result word: which product words it sums, with what coefficient.
template <int Words>
struct MergedReduction
{
    int count[Words] = {};
    int index[Words][2 * Words] = {};
    int coefficient[Words][2 * Words] = {};
};

template <int Words, std::size_t Count>
constexpr MergedReduction<Words> mergeTerms(const ReductionTerm<Words> (&terms)[Count])
{
    MergedReduction<Words> merged;
    for (int word = 0; word < Words; ++word)
    {
        for (const ReductionTerm<Words>& term : terms)
        {
            const int source = term.words[word];
            if (source < 0)
                continue;
            int slot = 0;
            while (slot < merged.count[word] && merged.index[word][slot] != source)
                ++slot;
            if (slot == merged.count[word])
            {
                merged.index[word][slot] = source;
                ++merged.count[word];
            }
            merged.coefficient[word][slot] += term.coefficient;
        }
    }
    return merged;
}

constexpr MergedReduction<8> kP256Reduction = mergeTerms(kP256Terms);
constexpr MergedReduction<12> kP384Reduction = mergeTerms(kP384Terms);

// Sums the terms word by word with a signed carry and writes the words, the final carry word and its sign
// extension into out's limbs. The product must fit in 2 * Words words.
template <int Words>
bool reduceByTerms(BigInteger& out, const BigInteger& product, const MergedReduction<Words>& reduction) noexcept
{
    constexpr std::uint32_t productLimbs = Words;  // 2 * Words 32-bit words
    const std::uint64_t* limbs = product.GetLimbs();
    for (std::uint32_t i = productLimbs; i < product.GetWidth(); ++i)
    {
        if (limbs[i] != 0)
            return false;  // operands were not reduced
    }
    std::uint64_t* target = out.GetLimbs();
    const std::uint32_t width = out.GetWidth();
    if (width < Words / 2 + 1 || product.GetWidth() < productLimbs)
        return false;
    std::int64_t words[2 * Words];
    for (int i = 0; i < Words; ++i)
    {
        words[2 * i] = static_cast<std::uint32_t>(limbs[i]);
        words[2 * i + 1] = static_cast<std::uint32_t>(limbs[i] >> 32);
    }
    std::int64_t carry = 0;
    for (int word = 0; word < Words; ++word)
    {
        std::int64_t sum = carry;
        for (int slot = 0; slot < reduction.count[word]; ++slot)
            sum += reduction.coefficient[word][slot] * words[reduction.index[word][slot]];
        const std::uint64_t low = static_cast<std::uint32_t>(sum);
        if (word % 2 == 0)
            target[word / 2] = low;
        else
            target[word / 2] |= low << 32;
        carry = sum >> 32;  // arithmetic shift keeps the sign
    }
    target[Words / 2] = static_cast<std::uint64_t>(carry);
    for (std::uint32_t i = Words / 2 + 1; i < width; ++i)
        target[i] = carry < 0 ? ~std::uint64_t{0} : 0;
    return true;
}

}  // namespace

ModularArithmetic::ModularArithmetic(const BigInteger* modulus) noexcept
    : m_modulus(modulus), m_kind(ecCurveKindOfPrime(*modulus))
{
}

bool ModularArithmetic::Add(BigInteger& out, const BigInteger& a, const BigInteger& b) noexcept
{
    if (&out == &b)
        return AddInPlace(out, a);
    if (!out.Assign(a))
        return false;
    return AddInPlace(out, b);
}

bool ModularArithmetic::AddInPlace(BigInteger& out, const BigInteger& b) noexcept
{
    if (out.Add(b) != 0)
        return false;  // a carry out of the width, or widths that differ
    if (out.Compare(*m_modulus) >= 0)
        out.Subtract(*m_modulus);
    return true;
}

bool ModularArithmetic::Sub(BigInteger& out, const BigInteger& a, const BigInteger& b) noexcept
{
    if (&out == &b)
    {
        // out = a - out, as -out + a.
        out.Negate();
        out.Add(a);
    }
    else
    {
        if (!out.Assign(a))
            return false;
        out.Subtract(b);
    }
    if (out.IsNegative())
        out.Add(*m_modulus);
    return true;
}

bool ModularArithmetic::SubInPlace(BigInteger& out, const BigInteger& b) noexcept
{
    out.Subtract(b);
    if (out.IsNegative())
        out.Add(*m_modulus);
    return true;
}

bool ModularArithmetic::Negate(BigInteger& out, const BigInteger& a) noexcept
{
    if (!out.Assign(a))
        return false;
    out.Negate();
    out.Add(*m_modulus);
    return true;
}

bool ModularArithmetic::Mul(BigInteger& out, const BigInteger& a, const BigInteger& b) noexcept
{
    if (m_kind == kEcCurveNone)
        return out.MulMod(a, b, *m_modulus);
    const std::uint32_t width = a.GetWidth();
    if (width != m_modulus->GetWidth() || b.GetWidth() != width || !m_product.SetWidth(2 * width))
        return false;
    // Straight into the scratch number, which is neither operand: a field multiplication allocates nothing.
    m_product.Wipe();
    if (&a == &b)
        LimbsSquare(a.GetLimbs(), width, m_product.GetLimbs());
    else
        LimbsMultiply(a.GetLimbs(), width, b.GetLimbs(), width, m_product.GetLimbs());
    // The product is complete: out may be a or b.
    if (!out.SetWidth(width))
        return false;
    bool reduced = false;
    switch (m_kind)
    {
    case kEcCurveP256:
        reduced = reduceByTerms(out, m_product, kP256Reduction);
        break;
    case kEcCurveP384:
        reduced = reduceByTerms(out, m_product, kP384Reduction);
        break;
    case kEcCurveP521:
        reduced = reduceP521(out);
        break;
    default:
        break;
    }
    return reduced && normalise(out);
}

bool ModularArithmetic::reduceP521(BigInteger& out) noexcept
{
    // p = 2^521 - 1: the high part folds onto the low part, since 2^521 = 1 (mod p).
    if (!out.ShiftRight(m_product, 521) || !m_product.KeepLowBits(m_product, 521))
        return false;
    return LimbsAdd(out.GetLimbs(), m_product.GetLimbs(), out.GetWidth()) == 0;
}

bool ModularArithmetic::normalise(BigInteger& out) noexcept
{
    // The fast reductions leave a value within a few multiples of m on either side; the bound only stops a
    // loop on a value that no reduction can produce.
    for (int round = 0; out.IsNegative(); ++round)
    {
        if (round == 16)
            return false;
        out.Add(*m_modulus);
    }
    for (int round = 0; out.Compare(*m_modulus) >= 0; ++round)
    {
        if (round == 16 || out.Subtract(*m_modulus) != 0)
            return false;
    }
    return true;
}

bool ModularArithmetic::MulSmall(BigInteger& out, const BigInteger& a, std::int32_t c) noexcept
{
    if (!m_small.SetWidth(m_modulus->GetWidth()))
        return false;
    const std::int64_t magnitude = c < 0 ? -static_cast<std::int64_t>(c) : c;
    m_small.SetSmall(static_cast<std::uint32_t>(magnitude));
    if (c < 0 && !Negate(m_small, m_small))
        return false;
    return Mul(out, a, m_small);
}

bool ModularArithmetic::settle(bool result, const BigInteger& out) noexcept
{
    m_ok = m_ok && result && hasWidth(out);
    return m_ok;
}

bool ModularArithmetic::CheckWidths(const BigInteger& a, const BigInteger& b) noexcept
{
    return hasWidth(a) && hasWidth(b);
}

bool ModularArithmetic::CheckedMul(BigInteger& out, const BigInteger& a, const BigInteger& b) noexcept
{
    if (!m_ok)
        return false;
    if (!CheckWidths(a, b))
        return m_ok = false;
    return settle(Mul(out, a, b), out);
}

bool ModularArithmetic::CheckedMulInPlace(BigInteger& out, const BigInteger& b) noexcept
{
    return CheckedMul(out, out, b);
}

bool ModularArithmetic::CheckedSquare(BigInteger& out, const BigInteger& a) noexcept
{
    return CheckedMul(out, a, a);
}

bool ModularArithmetic::CheckedSquareInPlace(BigInteger& out) noexcept
{
    return CheckedMul(out, out, out);
}

bool ModularArithmetic::CheckedAddInPlace(BigInteger& out, const BigInteger& b) noexcept
{
    if (!m_ok)
        return false;
    if (!CheckWidths(out, b))
        return m_ok = false;
    return settle(AddInPlace(out, b), out);
}

bool ModularArithmetic::CheckedSub(BigInteger& out, const BigInteger& a, const BigInteger& b) noexcept
{
    if (!m_ok)
        return false;
    if (!CheckWidths(a, b))
        return m_ok = false;
    return settle(Sub(out, a, b), out);
}

bool ModularArithmetic::CheckedSubInPlace(BigInteger& out, const BigInteger& b) noexcept
{
    if (!m_ok)
        return false;
    if (!CheckWidths(out, b))
        return m_ok = false;
    return settle(SubInPlace(out, b), out);
}

bool ModularArithmetic::CheckedMulSmall(BigInteger& out, const BigInteger& a, std::int32_t c) noexcept
{
    if (!m_ok)
        return false;
    if (!hasWidth(a))
        return m_ok = false;
    return settle(MulSmall(out, a, c), out);
}

}  // namespace corelib
