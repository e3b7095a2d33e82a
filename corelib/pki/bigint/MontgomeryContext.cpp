#include "corelib/pki/bigint/MontgomeryContext.h"

#include <cstdlib>
#include <cstring>

#include "corelib/pki/bigint/Limbs.h"

namespace corelib
{

namespace
{

using Wide = unsigned __int128;

// A sum of 128-bit products in three limbs: one column of a product taken column by column. A column of
// n limbs' products stays far below 2^192 for every width a number can have. Accelerated: the multiply-add in
// x86-64 instructions where the processor is one, else the portable form.
template <bool Accelerated>
struct ColumnSum
{
    std::uint64_t low = 0;
    std::uint64_t middle = 0;
    std::uint64_t high = 0;

    void addProduct(std::uint64_t x, std::uint64_t y) noexcept
    {
#if defined(__x86_64__)
        if constexpr (Accelerated)
        {
            // One multiply and three adds; the compiler's 128-bit form moves the halves about between them.
            std::uint64_t productHigh;
            asm("mulq %[y]\n\t"
                "addq %%rax, %[low]\n\t"
                "adcq %%rdx, %[middle]\n\t"
                "adcq $0, %[high]"
                : [low] "+r"(low), [middle] "+r"(middle), [high] "+r"(high), "+a"(x), "=d"(productHigh)
                : [y] "rm"(y)
                : "cc");
            return;
        }
#endif
        const Wide product = Wide{x} * y;
        const Wide sum = ((Wide{middle} << 64) | low) + product;
        high += sum < product ? 1 : 0;
        low = static_cast<std::uint64_t>(sum);
        middle = static_cast<std::uint64_t>(sum >> 64);
    }

    void addLimb(std::uint64_t x) noexcept
    {
        const Wide sum = Wide{low} + x;
        low = static_cast<std::uint64_t>(sum);
        const Wide next = Wide{middle} + static_cast<std::uint64_t>(sum >> 64);
        middle = static_cast<std::uint64_t>(next);
        high += static_cast<std::uint64_t>(next >> 64);
    }

    // this += 2 x other: the cross products of a square, each computed once.
    void addTwice(const ColumnSum& other) noexcept
    {
        const std::uint64_t low2 = other.low << 1;
        const std::uint64_t middle2 = (other.middle << 1) | (other.low >> 63);
        const std::uint64_t high2 = (other.high << 1) | (other.middle >> 63);
        const Wide sum = Wide{low} + low2;
        low = static_cast<std::uint64_t>(sum);
        const Wide next = Wide{middle} + middle2 + static_cast<std::uint64_t>(sum >> 64);
        middle = static_cast<std::uint64_t>(next);
        high += high2 + static_cast<std::uint64_t>(next >> 64);
    }

    // The lowest limb, which the column is done with; the rest moves down one limb.
    std::uint64_t shiftOut() noexcept
    {
        const std::uint64_t out = low;
        low = middle;
        middle = high;
        high = 0;
        return out;
    }
};

}  // namespace

MontgomeryContext::~MontgomeryContext()
{
    std::free(m_block);
}

bool MontgomeryContext::Build(const std::uint64_t* modulus, std::uint32_t n, Arithmetic arithmetic) noexcept
{
    m_accelerated = arithmetic == Arithmetic::fastest;
    std::free(m_block);
    m_rSquared = nullptr;
    m_modulus = nullptr;
    m_n = 0;
    m_block = static_cast<std::uint64_t*>(std::calloc(2 * static_cast<std::size_t>(n) + 2, sizeof(std::uint64_t)));
    auto* scratch =
        static_cast<std::uint64_t*>(std::calloc(2 * static_cast<std::size_t>(n) + 2, sizeof(std::uint64_t)));
    if (m_block == nullptr || scratch == nullptr)
    {
        std::free(m_block);
        std::free(scratch);
        m_block = nullptr;
        return false;
    }
    m_n = n;
    std::uint64_t c = 0 - modulus[0];
    std::uint64_t d = 1;
    for (int i = 0; i < 32; ++i)
    {
        d *= c * c * c;
        c = c * c * c * c;
    }
    // d = (-N0)^(2^64 - 1) = (-N0)^-1, the inverse of an odd number having order dividing 2^63.
    m_n0Inverse = d;
    m_modulus = m_block;
    std::memcpy(m_modulus, modulus, n * sizeof(std::uint64_t));
    m_modulus[n] = 0;
    m_rSquared = m_block + n + 1;
    scratch[2 * n] = 1;
    if (!LimbsDivide(nullptr, 0, m_rSquared, scratch, 2 * n + 2, m_modulus, n + 1))
        m_rSquared = nullptr;
    std::free(scratch);
    return true;
}

bool MontgomeryContext::IsFor(const std::uint64_t* modulus, std::uint32_t n) const noexcept
{
    return m_modulus != nullptr && modulus != nullptr && n == m_n &&
           std::memcmp(modulus, m_modulus, n * sizeof(std::uint64_t)) == 0;
}

std::uint64_t* MontgomeryContext::Reduce(std::uint64_t* t) const noexcept
{
    const std::uint32_t n = m_n;
    // The carry out of each row is held back and added with the next row's, so no carry runs up the number.
    std::uint64_t held = 0;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const std::uint64_t m = t[i] * m_n0Inverse;
        std::uint64_t carry = 0;
        for (std::uint32_t j = 0; j < n; ++j)
        {
            const Wide sum = Wide{m} * m_modulus[j] + t[i + j] + carry;
            t[i + j] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
        const Wide top = Wide{t[i + n]} + carry + held;
        t[i + n] = static_cast<std::uint64_t>(top);
        held = static_cast<std::uint64_t>(top >> 64);
    }
    t[2 * n] += held;
    std::uint64_t* result = t + n;
    std::int64_t i = n;
    while (i >= 0 && result[i] == m_modulus[i])
        --i;
    if (i < 0 || result[i] > m_modulus[i])
        LimbsSubtract(result, m_modulus, n + 1);
    return result;
}

void MontgomeryContext::subtractModulusIfAbove(std::uint64_t* out, std::uint64_t top) const noexcept
{
    bool above = top != 0;
    if (!above)
    {
        std::int64_t i = static_cast<std::int64_t>(m_n) - 1;
        while (i >= 0 && out[i] == m_modulus[i])
            --i;
        above = i < 0 || out[i] > m_modulus[i];
    }
    if (above)
        LimbsSubtract(out, m_modulus, m_n);
}

// Product and reduction in one pass over the columns of a b + m N, where m (the scratch) is chosen limb by
// limb so that the low n columns vanish: the partial sums never leave three registers' worth of limbs.
void MontgomeryContext::Multiply(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b,
                                 std::uint64_t* scratch) const noexcept
{
    if (m_accelerated)
        multiply<true>(out, a, b, scratch);
    else
        multiply<false>(out, a, b, scratch);
}

void MontgomeryContext::Square(std::uint64_t* out, const std::uint64_t* a, std::uint64_t* scratch) const noexcept
{
    if (m_accelerated)
        square<true>(out, a, scratch);
    else
        square<false>(out, a, scratch);
}

void MontgomeryContext::Leave(std::uint64_t* out, const std::uint64_t* a, std::uint64_t* t) const noexcept
{
    std::memcpy(t, a, m_n * sizeof(std::uint64_t));
    std::memset(t + m_n, 0, m_n * sizeof(std::uint64_t));
    if (m_accelerated)
        reduce<true>(out, t);
    else
        reduce<false>(out, t);
}

template <bool Accelerated>
void MontgomeryContext::multiply(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b,
                                 std::uint64_t* m) const noexcept
{
    const std::uint32_t n = m_n;
    const std::uint64_t* modulus = m_modulus;
    ColumnSum<Accelerated> column;
    for (std::uint32_t k = 0; k < n; ++k)
    {
        // Each inner loop unrolled four times: its own counting otherwise costs nearly as much as a product.
#pragma GCC unroll 4
        for (std::uint32_t i = 0; i < k; ++i)
        {
            column.addProduct(a[i], b[k - i]);
            column.addProduct(m[i], modulus[k - i]);
        }
        column.addProduct(a[k], b[0]);
        m[k] = column.low * m_n0Inverse;
        column.addProduct(m[k], modulus[0]);
        column.shiftOut();
    }
    // Column k reads limbs above k - n only, so the result may overwrite a or b as it goes.
    for (std::uint32_t k = n; k < 2 * n; ++k)
    {
#pragma GCC unroll 4
        for (std::uint32_t i = k - n + 1; i < n; ++i)
        {
            column.addProduct(a[i], b[k - i]);
            column.addProduct(m[i], modulus[k - i]);
        }
        out[k - n] = column.shiftOut();
    }
    subtractModulusIfAbove(out, column.low);
}

template <bool Accelerated>
void MontgomeryContext::square(std::uint64_t* out, const std::uint64_t* a, std::uint64_t* t) const noexcept
{
    const std::uint32_t n = m_n;
    // The square column by column: each cross product once, doubled per column, then the diagonal square.
    ColumnSum<Accelerated> column;
    for (std::uint32_t k = 0; k + 1 < 2 * n; ++k)
    {
        ColumnSum<Accelerated> cross;
#pragma GCC unroll 4
        for (std::uint32_t i = k < n ? 0 : k - n + 1; i < k - i; ++i)
            cross.addProduct(a[i], a[k - i]);
        column.addTwice(cross);
        if (k % 2 == 0)
            column.addProduct(a[k / 2], a[k / 2]);
        t[k] = column.shiftOut();
    }
    t[2 * n - 1] = column.low;
    reduce<Accelerated>(out, t);
}

// Column by column as in Multiply; each m limb takes the place of the T limb its column has consumed.
template <bool Accelerated>
void MontgomeryContext::reduce(std::uint64_t* out, std::uint64_t* t) const noexcept
{
    const std::uint32_t n = m_n;
    const std::uint64_t* modulus = m_modulus;
    ColumnSum<Accelerated> column;
    for (std::uint32_t k = 0; k < n; ++k)
    {
        column.addLimb(t[k]);
#pragma GCC unroll 4
        for (std::uint32_t i = 0; i < k; ++i)
            column.addProduct(t[i], modulus[k - i]);
        t[k] = column.low * m_n0Inverse;
        column.addProduct(t[k], modulus[0]);
        column.shiftOut();
    }
    for (std::uint32_t k = n; k < 2 * n; ++k)
    {
        column.addLimb(t[k]);
#pragma GCC unroll 4
        for (std::uint32_t i = k - n + 1; i < n; ++i)
            column.addProduct(t[i], modulus[k - i]);
        out[k - n] = column.shiftOut();
    }
    subtractModulusIfAbove(out, column.low);
}

}  // namespace corelib
