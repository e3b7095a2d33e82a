/*
 * Does arithmetic on bare arrays of 64-bit limbs, least significant first, with lengths passed in
 * and buffer sizes left to the caller. Addition and multiplication compute in 128 bits, so that
 * the upper half is the carry into the next limb. LimbsMultiply and LimbsSquare accumulate into
 * their output, which must arrive zeroed. LimbsDivide uses the shifts and LimbsAdd on working
 * copies it allocates, and is the only routine here that reports failure.
 */
#include "corelib/pki/bigint/Limbs.h"

#include <cstdlib>
#include <cstring>

namespace corelib
{

namespace
{

using Wide = unsigned __int128;

std::uint32_t significantLimbs(const std::uint64_t* x, std::uint32_t n) noexcept
{
    while (n > 0 && x[n - 1] == 0)
        --n;
    return n;
}

}  // namespace

std::uint64_t LimbsAdd(std::uint64_t* x, const std::uint64_t* y, std::uint32_t n) noexcept
{
    std::uint64_t carry = 0;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const Wide sum = Wide{x[i]} + y[i] + carry;
        x[i] = static_cast<std::uint64_t>(sum);
        carry = static_cast<std::uint64_t>(sum >> 64);
    }
    return carry;
}

std::uint64_t LimbsSubtract(std::uint64_t* x, const std::uint64_t* y, std::uint32_t n) noexcept
{
    std::uint64_t borrow = 0;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const std::uint64_t yi = y[i];
        const std::uint64_t difference = x[i] - yi - borrow;
        // Worked out before x[i] is overwritten. Equal limbs borrow only if the limb below did: 5
        // - 5 with a borrow gives 2^64 - 1 and borrows again.
        borrow = (x[i] < yi || (x[i] == yi && borrow != 0)) ? 1 : 0;
        x[i] = difference;
    }
    return borrow;
}

// The output needs na + nb limbs and must not overlap a or b, which are still read while it is
// written. Leading zero limbs are skipped to save rounds.
void LimbsMultiply(const std::uint64_t* a, std::uint32_t na, const std::uint64_t* b, std::uint32_t nb,
                   std::uint64_t* out) noexcept
{
    const std::uint32_t sa = significantLimbs(a, na);
    const std::uint32_t sb = significantLimbs(b, nb);
    for (std::uint32_t i = 0; i < sa; ++i)
    {
        std::uint64_t carry = 0;
        for (std::uint32_t j = 0; j < sb; ++j)
        {
            // Cannot overflow: (2^64 - 1)^2 plus two more values of at most 2^64 - 1 is at most
            // 2^128 - 1.
            const Wide product = Wide{a[i]} * b[j] + out[i + j] + carry;
            out[i + j] = static_cast<std::uint64_t>(product);
            carry = static_cast<std::uint64_t>(product >> 64);
        }
        for (std::uint32_t k = i + sb; carry != 0 && k < na + nb; ++k)
        {
            const Wide sum = Wide{out[k]} + carry;
            out[k] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
    }
}

// The output holds 2n limbs. For the limbs {3, 2} the cross product 6 goes to limb 1 and doubles
// to 12, then 9 and 4 are added at limbs 0 and 2, giving {9, 12, 4, 0}.
void LimbsSquare(const std::uint64_t* a, std::uint32_t n, std::uint64_t* out) noexcept
{
    // Each cross product once, doubled by one shift, then the squares on the diagonal.
    for (std::uint32_t i = 0; i < n; ++i)
    {
        std::uint64_t carry = 0;
        for (std::uint32_t j = i + 1; j < n; ++j)
        {
            const Wide product = Wide{a[i]} * a[j] + out[i + j] + carry;
            out[i + j] = static_cast<std::uint64_t>(product);
            carry = static_cast<std::uint64_t>(product >> 64);
        }
        for (std::uint32_t k = i + n; carry != 0 && k < 2 * n; ++k)
        {
            const Wide sum = Wide{out[k]} + carry;
            out[k] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
    }
    // The doubling loses no bit at the top, since twice the cross products is at most the square,
    // which fits in 2n limbs.
    std::uint64_t top = 0;
    for (std::uint32_t k = 0; k < 2 * n; ++k)
    {
        const std::uint64_t next = out[k] >> 63;
        out[k] = (out[k] << 1) | top;
        top = next;
    }
    std::uint64_t carry = 0;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const Wide square = Wide{a[i]} * a[i];
        Wide sum = Wide{out[2 * i]} + static_cast<std::uint64_t>(square) + carry;
        out[2 * i] = static_cast<std::uint64_t>(sum);
        sum = Wide{out[2 * i + 1]} + static_cast<std::uint64_t>(square >> 64) + static_cast<std::uint64_t>(sum >> 64);
        out[2 * i + 1] = static_cast<std::uint64_t>(sum);
        carry = static_cast<std::uint64_t>(sum >> 64);
    }
}

// Writes n + 1 limbs, the last taking the bits pushed out at the top. s must be below 64.
void LimbsShiftLeft(std::uint64_t* dst, const std::uint64_t* src, std::uint32_t n, unsigned s) noexcept
{
    // Handled apart because the loop would shift by 64 - 0 = 64, which is undefined for a 64-bit
    // value.
    if (s == 0)
    {
        std::memmove(dst, src, n * sizeof(std::uint64_t));
        dst[n] = 0;
        return;
    }
    std::uint64_t carry = 0;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const std::uint64_t limb = src[i];
        dst[i] = (limb << s) | carry;
        carry = limb >> (64 - s);
    }
    dst[n] = carry;
}

// Works upward and reads src[i + 1] before that position is written, so dst may be src. Zeros
// enter at the top.
void LimbsShiftRight(std::uint64_t* dst, const std::uint64_t* src, std::uint32_t n, unsigned s) noexcept
{
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const std::uint64_t high = (s != 0 && i + 1 < n) ? src[i + 1] << (64 - s) : 0;
        dst[i] = (src[i] >> s) | high;
    }
}

// Writes divisorLimbs limbs of remainder. A quotientCapacity of 0 means no quotient is wanted. The
// quotient must not overlap the dividend or divisor, because it is cleared before they are fully
// read. Fails on a zero divisor, a failed allocation or a quotient that does not fit.
bool LimbsDivide(std::uint64_t* quotient, std::uint32_t quotientCapacity, std::uint64_t* remainder,
                 const std::uint64_t* dividend, std::uint32_t dividendLimbs, const std::uint64_t* divisor,
                 std::uint32_t divisorLimbs) noexcept
{
    if (remainder == nullptr || dividend == nullptr || divisor == nullptr ||
        (quotientCapacity > 0 && quotient == nullptr))
        return false;
    const std::uint32_t m = significantLimbs(dividend, dividendLimbs);
    const std::uint32_t n = significantLimbs(divisor, divisorLimbs);
    if (n == 0)
        return false;
    // Copies first: the remainder may be the dividend's own array.
    auto* u = static_cast<std::uint64_t*>(std::calloc(static_cast<std::size_t>(m) + 2, sizeof(std::uint64_t)));
    auto* v = static_cast<std::uint64_t*>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(std::uint64_t)));
    if (u == nullptr || v == nullptr)
    {
        std::free(u);
        std::free(v);
        return false;
    }
    bool below = m < n;
    if (m == n)
    {
        std::int64_t i = static_cast<std::int64_t>(n) - 1;
        while (i >= 0 && dividend[i] == divisor[i])
            --i;
        below = i >= 0 && dividend[i] < divisor[i];
    }
    // A dividend smaller than the divisor is its own remainder. It is copied to u before the
    // outputs are cleared, since the remainder may share its array.
    if (below)
    {
        std::memcpy(u, dividend, static_cast<std::size_t>(m) * sizeof(std::uint64_t));
        if (quotientCapacity > 0)
            std::memset(quotient, 0, quotientCapacity * sizeof(std::uint64_t));
        std::memset(remainder, 0, divisorLimbs * sizeof(std::uint64_t));
        std::memcpy(remainder, u, static_cast<std::size_t>(m) * sizeof(std::uint64_t));
        std::free(u);
        std::free(v);
        return true;
    }
    bool ok = true;
    // Quotient digits beyond the capacity are harmless while zero; a nonzero one turns the result
    // into a failure.
    auto storeDigit = [&](std::uint32_t position, std::uint64_t digit) {
        if (quotientCapacity == 0)
            return;
        if (position < quotientCapacity)
            quotient[position] = digit;
        else if (digit != 0)
            ok = false;
    };
    if (quotientCapacity > 0)
        std::memset(quotient, 0, quotientCapacity * sizeof(std::uint64_t));
    // Algorithm D below reads v[n - 2], so a one-limb divisor needs its own loop. The running rest
    // stays below the divisor, so each digit fits in 64 bits.
    if (n == 1)
    {
        Wide rest = 0;
        for (std::int64_t j = static_cast<std::int64_t>(m) - 1; j >= 0; --j)
        {
            const Wide current = (rest << 64) | dividend[j];
            storeDigit(static_cast<std::uint32_t>(j), static_cast<std::uint64_t>(current / divisor[0]));
            rest = current % divisor[0];
        }
        std::memset(remainder, 0, divisorLimbs * sizeof(std::uint64_t));
        remainder[0] = static_cast<std::uint64_t>(rest);
        std::free(u);
        std::free(v);
        return ok;
    }
    // Knuth's Algorithm D on copies normalised so that the divisor's top limb has its top bit set.
    const unsigned shift = static_cast<unsigned>(__builtin_clzll(divisor[n - 1]));
    LimbsShiftLeft(v, divisor, n, shift);
    // The shift may push bits into u[m], which the first round, j = m - n, reads as u[j + n].
    LimbsShiftLeft(u, dividend, m, shift);
    const std::uint64_t vTop = v[n - 1];
    const std::uint64_t vNext = v[n - 2];
    for (std::int64_t j = static_cast<std::int64_t>(m) - static_cast<std::int64_t>(n); j >= 0; --j)
    {
        const Wide top = (Wide{u[j + n]} << 64) | u[j + n - 1];
        Wide qhat = top / vTop;
        Wide rhat = top % vTop;
        // The third limb corrects the estimate. In decimal, 412 / 58 starts with 41 / 5 = 8, rest
        // 1; 8 x 8 = 64 exceeds 12, so the digit drops to 7 with rest 6, and 56 does not exceed
        // 62. Once rhat passes 64 bits the test can no longer hold.
        while (qhat >> 64 != 0 || qhat * vNext > ((rhat << 64) | u[j + n - 2]))
        {
            --qhat;
            rhat += vTop;
            if (rhat >> 64 != 0)
                break;
        }
        // u[j .. j + n] -= qhat x v
        std::uint64_t borrow = 0;
        std::uint64_t carry = 0;
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const Wide product = qhat * v[i] + carry;
            carry = static_cast<std::uint64_t>(product >> 64);
            const std::uint64_t low = static_cast<std::uint64_t>(product);
            const std::uint64_t before = u[j + i];
            const std::uint64_t after = before - low - borrow;
            borrow = (before < low || (before == low && borrow != 0)) ? 1 : 0;
            u[j + i] = after;
        }
        const std::uint64_t before = u[j + n];
        u[j + n] = before - carry - borrow;
        const bool negative = before < carry || (before == carry && borrow != 0);
        std::uint64_t digit = static_cast<std::uint64_t>(qhat);
        // The estimate can still be one too large, which shows as a borrow out of the top limb.
        // Adding the divisor back once repairs it, and the carry of that addition cancels the
        // borrow in u[j + n].
        if (negative)
        {
            --digit;
            const std::uint64_t added = LimbsAdd(u + j, v, n);
            u[j + n] += added;
        }
        storeDigit(static_cast<std::uint32_t>(j), digit);
    }
    std::memset(remainder, 0, divisorLimbs * sizeof(std::uint64_t));
    auto* shifted = static_cast<std::uint64_t*>(std::calloc(n, sizeof(std::uint64_t)));
    if (shifted == nullptr)
    {
        std::free(u);
        std::free(v);
        return false;
    }
    // The low n limbs of u plus the limb above for the bits shifted back in.
    for (std::uint32_t i = 0; i < n; ++i)
    {
        // Undoes the normalising shift: with shift 4, a limb's upper 4 bits come from the low 4
        // bits of the limb above. The top limb takes them from u[n].
        const std::uint64_t high = (shift != 0) ? u[i + 1] << (64 - shift) : 0;
        shifted[i] = (u[i] >> shift) | (i + 1 < n ? high : (shift != 0 ? u[n] << (64 - shift) : 0));
    }
    std::memcpy(remainder, shifted, n * sizeof(std::uint64_t));
    std::free(shifted);
    std::free(u);
    std::free(v);
    return ok;
}

}  // namespace corelib
