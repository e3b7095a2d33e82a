/*
 * Keeps a number as a heap array of 64-bit limbs, least significant first, and builds its
 * arithmetic on the raw limb routines. Multiplication, division and the modular operations compute
 * in scratch or local storage and write to this object last, so an operand may be the object
 * itself. Add, Subtract, DivMod, MulMod, ModExp and ModInverse refuse operands of unequal width
 * rather than extending them. ModExp chooses between Montgomery windows and plain
 * square-and-multiply. Failures, including failed allocations, come back as return values.
 */
#include "corelib/pki/bigint/BigInteger.h"

#include <cstdlib>
#include <cstring>

#include "corelib/pki/bigint/Limbs.h"
#include "corelib/pki/bigint/MontgomeryContext.h"

namespace corelib
{

namespace
{

// Zeroed memory is required, since LimbsMultiply and LimbsSquare add into their output. A count of
// 0 still asks for one limb, so a null result means a failed allocation and not an empty number.
std::uint64_t* allocateLimbs(std::size_t count) noexcept
{
    return static_cast<std::uint64_t*>(std::calloc(count == 0 ? 1 : count, sizeof(std::uint64_t)));
}

// Limbs freed when the scope ends.
struct ScratchLimbs
{
    // The constructor cannot report a failed allocation, so users test limbs for null before
    // working with it.
    explicit ScratchLimbs(std::size_t count) noexcept : limbs(allocateLimbs(count)) {}
    ~ScratchLimbs() { std::free(limbs); }
    ScratchLimbs(const ScratchLimbs&) = delete;
    ScratchLimbs& operator=(const ScratchLimbs&) = delete;
    std::uint64_t* limbs;
};

}  // namespace

void BigInteger::Release() noexcept
{
    std::free(m_limbs);
    m_limbs = nullptr;
    m_width = 0;
}

// With the width already right, the limbs and their values stay as they are. Any other width gives
// a new zeroed array and loses the old value. After a failed allocation the object is empty with
// width 0.
bool BigInteger::SetWidth(std::uint32_t limbs) noexcept
{
    if (limbs == m_width && (m_limbs != nullptr || limbs == 0))
        return true;
    std::free(m_limbs);
    m_limbs = allocateLimbs(limbs);
    m_width = m_limbs == nullptr ? 0 : limbs;
    return m_limbs != nullptr;
}

// Unlike SetWidth this carries the value over, and a failed allocation leaves the object as it
// was. Growing adds zero limbs at the top. Shrinking from 4 limbs to 2 keeps limbs 2 and 3 with
// keepHigh, and limbs 0 and 1 without it.
bool BigInteger::Resize(std::uint32_t limbs, bool keepHigh) noexcept
{
    if (limbs == m_width)
        return true;
    std::uint64_t* fresh = allocateLimbs(limbs);
    if (fresh == nullptr)
        return false;
    if (m_limbs != nullptr)
    {
        if (limbs > m_width)
            std::memcpy(fresh, m_limbs, m_width * sizeof(std::uint64_t));
        else
            std::memcpy(fresh, m_limbs + (keepHigh ? m_width - limbs : 0), limbs * sizeof(std::uint64_t));
    }
    std::free(m_limbs);
    m_limbs = fresh;
    m_width = limbs;
    return true;
}

bool BigInteger::Assign(const BigInteger& source) noexcept
{
    if (this == &source)
        return true;
    if (!SetWidth(source.m_width))
        return false;
    if (source.m_limbs != nullptr && m_width > 0)
        std::memcpy(m_limbs, source.m_limbs, m_width * sizeof(std::uint64_t));
    return true;
}

// The width is kept, and without limbs nothing happens, so SetWidth has to come first.
void BigInteger::SetSmall(std::uint32_t value) noexcept
{
    if (m_limbs == nullptr || m_width == 0)
        return;
    std::memset(m_limbs, 0, m_width * sizeof(std::uint64_t));
    m_limbs[0] = value;
}

void BigInteger::Wipe() noexcept
{
    if (m_limbs != nullptr)
        std::memset(m_limbs, 0, m_width * sizeof(std::uint64_t));
}

// A number already wide enough keeps its width and short input is zero-extended. Nine bytes read
// into a one-limb number widen it to (9 + 7) / 8 = 2 limbs. Empty input is refused, not read as
// zero.
bool BigInteger::ImportBigEndian(const std::uint8_t* bytes, std::uint64_t length) noexcept
{
    if (bytes == nullptr || length == 0)
        return false;
    if (length > 8 * static_cast<std::uint64_t>(m_width) || m_limbs == nullptr)
    {
        const std::uint64_t limbs = (length + 7) / 8;
        if (limbs > UINT32_MAX)
            return false;
        // Worked out before Release, which sets m_width to 0.
        const std::uint32_t wanted =
            static_cast<std::uint32_t>(limbs) > m_width ? static_cast<std::uint32_t>(limbs) : m_width;
        Release();
        if (!SetWidth(wanted))
            return false;
    }
    std::memset(m_limbs, 0, m_width * sizeof(std::uint64_t));
    for (std::uint64_t i = 0; i < length; ++i)
    {
        const std::uint64_t position = length - 1 - i;  // bytes from the last one up
        // For the bytes 01 02 03 the last one lands in bits 0 to 7 and the first in bits 16 to 23,
        // giving 0x010203.
        m_limbs[i / 8] |= std::uint64_t{bytes[position]} << (8 * (i % 8));
    }
    return true;
}

std::uint32_t BigInteger::GetBitLength() const noexcept
{
    if (m_limbs == nullptr)
        return 0;
    for (std::int64_t i = static_cast<std::int64_t>(m_width) - 1; i >= 0; --i)
    {
        // If limb 1 is the highest nonzero limb and holds 1, the length is 64 + 64 - 63 = 65. The
        // zero test must come first because __builtin_clzll is undefined for 0.
        if (m_limbs[i] != 0)
            return static_cast<std::uint32_t>(64 * i + 64 - __builtin_clzll(m_limbs[i]));
    }
    return 0;
}

bool BigInteger::TestBit(std::uint32_t bit) const noexcept
{
    if (m_limbs == nullptr || bit >= 64 * static_cast<std::uint64_t>(m_width))
        return false;
    return ((m_limbs[bit / 64] >> (bit % 64)) & 1) != 0;
}

bool BigInteger::IsZero() const noexcept
{
    for (std::uint32_t i = 0; m_limbs != nullptr && i < m_width; ++i)
    {
        if (m_limbs[i] != 0)
            return false;
    }
    return true;
}

bool BigInteger::IsOne() const noexcept
{
    if (m_limbs == nullptr || m_width == 0 || m_limbs[0] != 1)
        return false;
    for (std::uint32_t i = 1; i < m_width; ++i)
    {
        if (m_limbs[i] != 0)
            return false;
    }
    return true;
}

// Reads the top bit of the full width as a two's-complement sign. That only has meaning for values
// kept in that form, such as the coefficients in ModInverse.
bool BigInteger::IsNegative() const noexcept
{
    return m_limbs != nullptr && m_width > 0 && (m_limbs[m_width - 1] >> 63) != 0;
}

// Upper limbs that one side lacks count as zero, so numbers of different widths compare by value.
// A missing array on either side gives -1, so -1 alone does not prove that this number is the
// smaller.
int BigInteger::Compare(const BigInteger& other) const noexcept
{
    if (m_limbs == nullptr || other.m_limbs == nullptr)
        return -1;
    const std::uint32_t width = m_width > other.m_width ? m_width : other.m_width;
    for (std::int64_t i = static_cast<std::int64_t>(width) - 1; i >= 0; --i)
    {
        const std::uint64_t mine = static_cast<std::uint32_t>(i) < m_width ? m_limbs[i] : 0;
        const std::uint64_t theirs = static_cast<std::uint32_t>(i) < other.m_width ? other.m_limbs[i] : 0;
        if (mine != theirs)
            return mine < theirs ? -1 : 1;
    }
    return 0;
}

bool BigInteger::EqualsValue(const BigInteger& other) const noexcept
{
    return m_limbs != nullptr && other.m_limbs != nullptr && Compare(other) == 0;
}

// Stricter than EqualsValue: 5 held in one limb and 5 held in two limbs are unequal here.
bool BigInteger::Equals(const BigInteger& other) const noexcept
{
    return m_limbs != nullptr && other.m_limbs != nullptr && m_width == other.m_width &&
           std::memcmp(m_limbs, other.m_limbs, m_width * sizeof(std::uint64_t)) == 0;
}

// Returns the carry out of the top limb, 0 or 1, with the sum wrapped to the width. With -1
// nothing was changed.
int BigInteger::Add(const BigInteger& other) noexcept
{
    if (m_width != other.m_width || m_limbs == nullptr || other.m_limbs == nullptr)
        return -1;
    return static_cast<int>(LimbsAdd(m_limbs, other.m_limbs, m_width));
}

int BigInteger::Subtract(const BigInteger& other) noexcept
{
    if (m_width != other.m_width || m_limbs == nullptr || other.m_limbs == nullptr)
        return -1;
    return static_cast<int>(LimbsSubtract(m_limbs, other.m_limbs, m_width));
}

// Inverts the limbs and adds 1, which travels upward only while limbs wrap to zero: {0, 1} becomes
// {0, 2^64 - 1}.
bool BigInteger::Negate() noexcept
{
    std::uint64_t carry = 1;
    for (std::uint32_t i = 0; m_limbs != nullptr && i < m_width; ++i)
    {
        const std::uint64_t inverted = ~m_limbs[i];
        m_limbs[i] = inverted + carry;
        carry = (carry != 0 && m_limbs[i] == 0) ? 1 : 0;
    }
    return true;
}

bool BigInteger::Multiply(const BigInteger& a, const BigInteger& b) noexcept
{
    if (a.m_limbs == nullptr || b.m_limbs == nullptr)
        return false;
    const std::uint32_t width = a.m_width + b.m_width;
    ScratchLimbs product(width);
    if (product.limbs == nullptr)
        return false;
    if (&a == &b)
        LimbsSquare(a.m_limbs, a.m_width, product.limbs);
    else
        LimbsMultiply(a.m_limbs, a.m_width, b.m_limbs, b.m_width, product.limbs);
    // a or b may be this: the product is taken over only now.
    if (!SetWidth(width))
        return false;
    std::memcpy(m_limbs, product.limbs, width * sizeof(std::uint64_t));
    return true;
}

// A destination that already has limbs keeps its width, and the shift fails if the result would
// not fit. Shifting a 130-bit number right by 70 leaves 60 bits, so one limb is enough.
bool BigInteger::ShiftRight(const BigInteger& source, std::uint32_t bits) noexcept
{
    if (source.m_limbs == nullptr || source.m_width == 0)
        return false;
    if (m_limbs == nullptr && !SetWidth(source.m_width))
        return false;
    if (m_width == 0)
        return false;
    const std::uint32_t length = source.GetBitLength();
    const std::uint32_t resultBits = length > bits ? length - bits : 0;
    if (resultBits > 64 * static_cast<std::uint64_t>(m_width))
        return false;
    ScratchLimbs shifted(source.m_width);
    if (shifted.limbs == nullptr)
        return false;
    const std::uint32_t limbShift = bits / 64;
    // A shift by 70 skips one whole limb through the offset and leaves 6 bits for LimbsShiftRight.
    // A shift past the last limb leaves the zeros of the allocation.
    if (limbShift < source.m_width)
        LimbsShiftRight(shifted.limbs, source.m_limbs + limbShift, source.m_width - limbShift, bits % 64);
    std::memset(m_limbs, 0, m_width * sizeof(std::uint64_t));
    const std::uint32_t copy = m_width < source.m_width ? m_width : source.m_width;
    std::memcpy(m_limbs, shifted.limbs, copy * sizeof(std::uint64_t));
    return true;
}

bool BigInteger::KeepLowBits(const BigInteger& source, std::uint32_t bits) noexcept
{
    if (source.m_limbs == nullptr || source.m_width == 0)
        return false;
    if (m_limbs == nullptr && !SetWidth(source.m_width))
        return false;
    // For 70 bits this is 2 limbs. Both numbers must have that many, as a shorter source is
    // refused and not extended.
    const std::uint32_t needed = (bits + 63) / 64;
    if (m_width == 0 || m_width < needed || source.m_width < needed)
        return false;
    if (this != &source)
        std::memcpy(m_limbs, source.m_limbs, needed * sizeof(std::uint64_t));
    for (std::uint32_t i = needed; i < m_width; ++i)
        m_limbs[i] = 0;
    // With 70 bits the mask is 0x3f and keeps 6 bits of limb 1. A multiple of 64 needs no mask,
    // and for 0 bits needed - 1 would not be a valid index.
    if (bits % 64 != 0)
        m_limbs[needed - 1] &= (std::uint64_t{1} << (bits % 64)) - 1;
    return true;
}

// The quotient goes to this object and the rest to remainder. They must be two different objects,
// because the remainder is copied last and would overwrite the quotient.
bool BigInteger::DivMod(BigInteger& remainder, const BigInteger& dividend, const BigInteger& divisor) noexcept
{
    if (dividend.m_width != divisor.m_width || dividend.m_limbs == nullptr || divisor.m_limbs == nullptr ||
        divisor.IsZero())
        return false;
    const std::uint32_t w = dividend.m_width;
    ScratchLimbs quotient(w);
    ScratchLimbs rest(w);
    if (quotient.limbs == nullptr || rest.limbs == nullptr ||
        !LimbsDivide(quotient.limbs, w, rest.limbs, dividend.m_limbs, w, divisor.m_limbs, w))
        return false;
    if (!SetWidth(w) || !remainder.SetWidth(w))
        return false;
    std::memcpy(m_limbs, quotient.limbs, w * sizeof(std::uint64_t));
    std::memcpy(remainder.m_limbs, rest.limbs, w * sizeof(std::uint64_t));
    return true;
}

bool BigInteger::MulMod(const BigInteger& a, const BigInteger& b, const BigInteger& m) noexcept
{
    if (a.m_width != b.m_width || a.m_width != m.m_width || a.m_limbs == nullptr || b.m_limbs == nullptr ||
        m.m_limbs == nullptr || m.IsZero())
        return false;
    const std::uint32_t w = a.m_width;
    ScratchLimbs product(2 * static_cast<std::size_t>(w));
    ScratchLimbs rest(w);
    if (product.limbs == nullptr || rest.limbs == nullptr)
        return false;
    if (&a == &b)
        LimbsSquare(a.m_limbs, w, product.limbs);
    else
        LimbsMultiply(a.m_limbs, w, b.m_limbs, w, product.limbs);
    // Only the remainder is wanted, hence no quotient array. The dividend is the full 2w-limb
    // product, so a and b need not be below m.
    if (!LimbsDivide(nullptr, 0, rest.limbs, product.limbs, 2 * w, m.m_limbs, w))
        return false;
    if (!SetWidth(w))
        return false;
    std::memcpy(m_limbs, rest.limbs, w * sizeof(std::uint64_t));
    return true;
}

// The modulus has to be odd because Montgomery reduction relies on an inverse of it modulo a power
// of two.
bool BigInteger::UsesMontgomery(const BigInteger& exponent, const BigInteger& m) noexcept
{
    if (exponent.m_limbs == nullptr || exponent.m_width == 0 || m.m_limbs == nullptr || m.m_width == 0 ||
        (m.m_limbs[0] & 1) == 0)
        return false;
    std::uint32_t topLimb = exponent.m_width - 1;
    while (topLimb > 0 && exponent.m_limbs[topLimb] == 0)
        --topLimb;
    return topLimb >= 2 || exponent.m_limbs[0] > 257;
}

bool BigInteger::ModExp(const BigInteger& base, const BigInteger& exponent, const BigInteger& m) noexcept
{
    return ModExp(base, exponent, m, nullptr);
}

bool BigInteger::ModExp(const BigInteger& base, const BigInteger& exponent, const BigInteger& m,
                        const MontgomeryContext* context) noexcept
{
    if (base.m_width != exponent.m_width || base.m_width != m.m_width || base.m_limbs == nullptr ||
        exponent.m_limbs == nullptr || m.m_limbs == nullptr)
        return false;
    const std::uint32_t w = base.m_width;
    // No modulus to reduce by, whatever the exponent.
    if (m.IsZero())
        return false;
    if (exponent.IsZero())
    {
        // x^0 is 1, which is 0 modulo 1.
        if (!SetWidth(w))
            return false;
        SetSmall(m.IsOne() ? 0 : 1);
        return true;
    }
    if (UsesMontgomery(exponent, m))
    {
        MontgomeryContext own;
        // A context built for another modulus would reduce by the wrong number, so it is dropped
        // and replaced by the local one, which lives until montgomeryPower has returned.
        if (context != nullptr && !context->IsFor(m.m_limbs, w))
            context = nullptr;
        // If Build fails, context stays null and the plain path below still computes the result.
        if (context == nullptr && own.Build(m.m_limbs, w))
            context = &own;
        if (context != nullptr && context->rSquared() != nullptr)
            return montgomeryPower(base, exponent, m, *context);
    }
    // The plain path: small exponents and even moduli.
    const std::uint32_t topBit = exponent.GetBitLength() - 1;
    BigInteger result;
    if (!result.SetWidth(w))
        return false;
    result.SetSmall(1);
    BigInteger quotient;
    BigInteger reduced;
    if (!quotient.DivMod(reduced, base, m))
        return false;
    // Goes from the lowest bit up, with reduced holding base^(2^bit) mod m. For exponent 5 the
    // result takes base at bit 0 and base^4 at bit 2. The exponent is not zero here, so the top
    // bit brings at least one MulMod, which also reduces the initial 1 when m is 1.
    for (std::uint32_t bit = 0; bit <= topBit; ++bit)
    {
        if (exponent.TestBit(bit) && !result.MulMod(result, reduced, m))
            return false;
        if (bit != topBit && !reduced.MulMod(reduced, reduced, m))
            return false;
    }
    return Assign(result);
}

// Relies on the checks in ModExp: equal widths, a nonzero exponent and modulus, and a context that
// belongs to m.
bool BigInteger::montgomeryPower(const BigInteger& base, const BigInteger& exponent, const BigInteger& m,
                                 const MontgomeryContext& context) noexcept
{
    const std::uint32_t n = m.m_width;
    const std::uint32_t bits = exponent.GetBitLength();
    // Left to right over the exponent. A short one (65537, any public RSA exponent) goes bit by bit; a long one
    // by windows of up to `window` bits, each one multiplication by an odd power from a table.
    const std::uint32_t window = bits <= 64 ? 1 : (bits <= 512 ? 4 : 5);
    // Only odd powers are stored, so a window of 4 bits needs 8 entries, base^1 to base^15, and
    // one of 5 bits needs 16.
    const std::uint32_t powers = 1u << (window - 1);
    // One allocation for the exponentiation: accumulator, reduction scratch, reduced base, table of odd powers.
    ScratchLimbs block((4 + static_cast<std::size_t>(powers)) * n);
    if (block.limbs == nullptr)
        return false;
    std::uint64_t* acc = block.limbs;
    // The scratch area is 2n limbs long, so reduced starts at 3n and the table at 4n, which
    // accounts for the 4 in the allocation.
    std::uint64_t* scratch = acc + n;
    std::uint64_t* reduced = scratch + 2 * n;
    std::uint64_t* table = reduced + n;
    // Montgomery form needs operands below N; a public operation's input already is, and is not divided.
    if (base.Compare(m) < 0)
    {
        std::memcpy(reduced, base.m_limbs, n * sizeof(std::uint64_t));
    }
    else
    {
        BigInteger rest;
        BigInteger quotient;
        if (!quotient.DivMod(rest, base, m))
            return false;
        std::memcpy(reduced, rest.m_limbs, n * sizeof(std::uint64_t));
    }
    // A Montgomery product divides by R, so multiplying by R^2 mod N leaves base times R, the
    // Montgomery form of the base.
    context.Multiply(table, reduced, context.rSquared(), scratch);
    if (powers > 1)
    {
        // table[i] = base^(2i + 1); acc holds base^2 meanwhile.
        context.Square(acc, table, scratch);
        for (std::uint32_t i = 1; i < powers; ++i)
            context.Multiply(table + i * n, table + (i - 1) * n, acc, scratch);
    }
    bool started = false;
    std::int64_t bit = static_cast<std::int64_t>(bits) - 1;
    while (bit >= 0)
    {
        if (!exponent.TestBit(static_cast<std::uint32_t>(bit)))
        {
            // acc holds a real intermediate value here: the exponent's top bit is set, so the
            // first pass goes through the window branch and fills it.
            context.Square(acc, acc, scratch);
            --bit;
            continue;
        }
        // The longest run of at most `window` bits from this one down that ends in a set bit.
        std::int64_t low = bit - static_cast<std::int64_t>(window) + 1;
        if (low < 0)
            low = 0;
        // Stops at bit at the latest, because that bit is known to be set.
        while (!exponent.TestBit(static_cast<std::uint32_t>(low)))
            ++low;
        std::uint32_t value = 0;
        for (std::int64_t i = bit; i >= low; --i)
            value = (value << 1) | (exponent.TestBit(static_cast<std::uint32_t>(i)) ? 1u : 0u);
        // The run ends in a set bit, so value is odd and value >> 1 is its table index: the bits
        // 101 give 5 and select table[2], which is base^5.
        const std::uint64_t* power = table + static_cast<std::size_t>(value >> 1) * n;
        if (!started)
        {
            // The first window is copied, since there is no earlier result to square and acc may
            // still hold base^2 from building the table.
            std::memcpy(acc, power, n * sizeof(std::uint64_t));
            started = true;
        }
        else
        {
            // One squaring for each bit of the window makes room for it: a three-bit window raises
            // acc to the 8th power before base^value is multiplied in.
            for (std::int64_t i = bit; i >= low; --i)
                context.Square(acc, acc, scratch);
            context.Multiply(acc, acc, power, scratch);
        }
        bit = low - 1;
    }
    context.Leave(acc, acc, scratch);
    // Done only now because this object may be the base or the exponent, and the exponent is read
    // up to the end of the loop.
    if (!SetWidth(n))
        return false;
    std::memcpy(m_limbs, acc, n * sizeof(std::uint64_t));
    return true;
}

// Extended Euclid. For a = 3 and m = 7 the quotients are 0, 2 and 3, and c0 ends as -2. Adding m
// gives 5, and 3 x 5 = 15 is 1 modulo 7.
bool BigInteger::ModInverse(const BigInteger& a, const BigInteger& m) noexcept
{
    if (a.m_width != m.m_width || a.m_limbs == nullptr || m.m_limbs == nullptr)
        return false;
    const std::uint32_t w = a.m_width;
    // Coefficients are two's-complement numbers of width w; only the one of a is kept.
    BigInteger x, y, c0, c1, q, r, product, next;
    if (!x.Assign(a) || !y.Assign(m) || !c0.SetWidth(w) || !c1.SetWidth(w) || !q.SetWidth(w) || !r.SetWidth(w))
        return false;
    // At each loop test c0 x a is congruent to x and c1 x a to y, modulo m. When y reaches 0, x is
    // the greatest common divisor, so c0 is the inverse if that is 1.
    c0.SetSmall(1);
    c1.SetSmall(0);
    while (!y.IsZero())
    {
        if (!LimbsDivide(q.m_limbs, w, r.m_limbs, x.m_limbs, w, y.m_limbs, w))
            return false;
        // Multiply treats c1 as unsigned, but the low w limbs of the product are the same for a
        // two's-complement factor, so only those are kept.
        if (!product.Multiply(q, c1) || !product.Resize(w, false) || !next.Assign(c0))
            return false;
        // A borrow is expected and ignored, as the wrapped difference is the negative coefficient.
        next.Subtract(product);
        // The order matters: c0 and x must take the old c1 and y before those are overwritten.
        if (!c0.Assign(c1) || !c1.Assign(next) || !x.Assign(y) || !y.Assign(r))
            return false;
    }
    if (c0.IsNegative())
        c0.Add(m);
    return Assign(c0);
}

}  // namespace corelib
