#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace corelib
{

// Arithmetic modulo an odd number of exactly N 64-bit limbs whose top bit is set (the field primes and group
// orders of P-256 and P-384), with values kept in Montgomery form x * R mod m, R = 2^(64 N). The width is fixed
// at compile time so that every loop unrolls and nothing is allocated: the point arithmetic of a signature
// check runs a few thousand of these multiplications. Only public values pass through, so the running time
// may follow them.
template <std::size_t N>
class MontgomeryField
{
public:
    struct Element
    {
        std::uint64_t limb[N];
    };

    // False when the modulus is even or its top bit is clear; the field is then unusable.
    bool Init(const std::uint64_t* modulus) noexcept
    {
        for (std::size_t i = 0; i < N; ++i)
            m_modulus.limb[i] = modulus[i];
        if ((modulus[0] & 1) == 0 || (modulus[N - 1] >> 63) == 0)
            return false;
        // -m^-1 mod 2^64 by Newton's iteration: each step doubles the number of correct low bits.
        std::uint64_t inverse = 1;
        for (int i = 0; i < 6; ++i)
            inverse *= 2 - modulus[0] * inverse;
        m_m0Inverse = 0 - inverse;
        if constexpr (N == 4)
        {
            m_p256 = modulus[0] == ~std::uint64_t{0} && modulus[1] == 0x00000000ffffffff && modulus[2] == 0 &&
                     modulus[3] == 0xffffffff00000001;
        }
        // R mod m = R - m, as m > R / 2; then R^2 mod m by doubling it 64 N times.
        Element zero{};
        subtractRaw(m_one, zero, m_modulus);
        m_rSquared = m_one;
        for (std::size_t i = 0; i < 64 * N; ++i)
            Add(m_rSquared, m_rSquared, m_rSquared);
        // m - 2, the exponent of Fermat's inversion; m is odd and above 2, so no borrow leaves limb 0.
        m_inverseExponent = m_modulus;
        m_inverseExponent.limb[0] -= 2;
        return true;
    }

    const Element& Modulus() const noexcept { return m_modulus; }
    // 1 in Montgomery form.
    const Element& One() const noexcept { return m_one; }

    // a * b / R mod m for any a below R and b below m; the result is below m.
    void Mul(Element& out, const Element& a, const Element& b) const noexcept
    {
        using Wide = unsigned __int128;
        std::uint64_t t[2 * N];
        for (std::size_t i = 0; i < N; ++i)
        {
            Wide carry = 0;
            for (std::size_t j = 0; j < N; ++j)
            {
                const Wide v = static_cast<Wide>(a.limb[i]) * b.limb[j] + (i == 0 ? 0 : t[i + j]) + carry;
                t[i + j] = static_cast<std::uint64_t>(v);
                carry = v >> 64;
            }
            t[i + N] = static_cast<std::uint64_t>(carry);
        }
        reduce(out, t);
    }

    // a^2 / R mod m for a below m: each cross product once.
    void Square(Element& out, const Element& a) const noexcept
    {
        using Wide = unsigned __int128;
        std::uint64_t t[2 * N] = {};
        for (std::size_t i = 0; i + 1 < N; ++i)
        {
            Wide carry = 0;
            for (std::size_t j = i + 1; j < N; ++j)
            {
                const Wide v = static_cast<Wide>(a.limb[i]) * a.limb[j] + t[i + j] + carry;
                t[i + j] = static_cast<std::uint64_t>(v);
                carry = v >> 64;
            }
            t[i + N] = static_cast<std::uint64_t>(carry);
        }
        // Twice the cross products (below 2^(128 N - 1)), plus the squares on the diagonal.
        for (std::size_t i = 2 * N - 1; i > 0; --i)
            t[i] = (t[i] << 1) | (t[i - 1] >> 63);
        t[0] <<= 1;
        std::uint8_t carry = 0;
        for (std::size_t i = 0; i < N; ++i)
        {
            const Wide square = static_cast<Wide>(a.limb[i]) * a.limb[i];
            carry = addWithCarry(carry, t[2 * i], static_cast<std::uint64_t>(square), t[2 * i]);
            carry = addWithCarry(carry, t[2 * i + 1], static_cast<std::uint64_t>(square >> 64), t[2 * i + 1]);
        }
        reduce(out, t);
    }

    [[gnu::always_inline]] void Add(Element& out, const Element& a, const Element& b) const noexcept
    {
        Element sum;
        std::uint8_t carry = 0;
        for (std::size_t i = 0; i < N; ++i)
            carry = addWithCarry(carry, a.limb[i], b.limb[i], sum.limb[i]);
        const std::uint8_t borrow = subtractRaw(out, sum, m_modulus);
        if (carry == 0 && borrow != 0)
            out = sum;
    }

    [[gnu::always_inline]] void Sub(Element& out, const Element& a, const Element& b) const noexcept
    {
        if (subtractRaw(out, a, b) == 0)
            return;
        std::uint8_t carry = 0;
        for (std::size_t i = 0; i < N; ++i)
            carry = addWithCarry(carry, out.limb[i], m_modulus.limb[i], out.limb[i]);
    }

    // Any value below R into Montgomery form, reduced on the way.
    void ToMontgomery(Element& out, const Element& a) const noexcept { Mul(out, a, m_rSquared); }
    void FromMontgomery(Element& out, const Element& a) const noexcept
    {
        Element one{};
        one.limb[0] = 1;
        Mul(out, a, one);
    }

    // a^exponent in Montgomery form, four exponent bits at a time. The exponent is public.
    void Power(Element& out, const Element& a, const Element& exponent) const noexcept
    {
        Element odd[16];
        odd[0] = m_one;
        odd[1] = a;
        for (int i = 2; i < 16; ++i)
            Mul(odd[i], odd[i - 1], a);
        Element result = m_one;
        bool started = false;
        for (std::size_t limb = N; limb-- > 0;)
        {
            for (int shift = 60; shift >= 0; shift -= 4)
            {
                const unsigned digit = static_cast<unsigned>(exponent.limb[limb] >> shift) & 15;
                if (started)
                {
                    for (int i = 0; i < 4; ++i)
                        Square(result, result);
                }
                if (digit != 0)
                {
                    if (started)
                        Mul(result, result, odd[digit]);
                    else
                        result = odd[digit];
                    started = true;
                }
            }
        }
        out = result;
    }

    // a^-1 by Fermat's little theorem (m is prime); 0 stays 0.
    void Invert(Element& out, const Element& a) const noexcept { Power(out, a, m_inverseExponent); }

    static bool IsZero(const Element& a) noexcept
    {
        std::uint64_t any = 0;
        for (std::size_t i = 0; i < N; ++i)
            any |= a.limb[i];
        return any == 0;
    }

    static bool Equal(const Element& a, const Element& b) noexcept
    {
        std::uint64_t diff = 0;
        for (std::size_t i = 0; i < N; ++i)
            diff |= a.limb[i] ^ b.limb[i];
        return diff == 0;
    }

    // out = a - b over N limbs; the borrow out of the top.
    [[gnu::always_inline]] static std::uint8_t subtractRaw(Element& out, const Element& a, const Element& b) noexcept
    {
        std::uint8_t borrow = 0;
        for (std::size_t i = 0; i < N; ++i)
            borrow = subtractWithBorrow(borrow, a.limb[i], b.limb[i], out.limb[i]);
        return borrow;
    }

    // The carry chains, as the processor's add-with-carry where the compiler offers it.
    [[gnu::always_inline]] static std::uint8_t addWithCarry(std::uint8_t carry, std::uint64_t a, std::uint64_t b,
                                                            std::uint64_t& out) noexcept
    {
#if defined(__x86_64__)
        unsigned long long result = 0;
        carry = _addcarry_u64(carry, a, b, &result);
        out = result;
        return carry;
#else
        const unsigned __int128 v = static_cast<unsigned __int128>(a) + b + carry;
        out = static_cast<std::uint64_t>(v);
        return static_cast<std::uint8_t>(v >> 64);
#endif
    }

    [[gnu::always_inline]] static std::uint8_t subtractWithBorrow(std::uint8_t borrow, std::uint64_t a, std::uint64_t b,
                                                                  std::uint64_t& out) noexcept
    {
#if defined(__x86_64__)
        unsigned long long result = 0;
        borrow = _subborrow_u64(borrow, a, b, &result);
        out = result;
        return borrow;
#else
        const unsigned __int128 v = static_cast<unsigned __int128>(a) - b - borrow;
        out = static_cast<std::uint64_t>(v);
        return static_cast<std::uint8_t>((v >> 64) & 1);
#endif
    }

private:
    // t / R mod m for t below R m: q m is added at each low word so that it vanishes, what carries past word
    // i + N going into the next round, and the result, below 2m, is subtracted from once.
    [[gnu::always_inline]] void reduce(Element& out, std::uint64_t (&t)[2 * N]) const noexcept
    {
        using Wide = unsigned __int128;
        std::uint64_t extra = 0;
        if constexpr (N == 4)
        {
            if (m_p256)
            {
                // p = 2^256 - 2^224 + 2^192 + 2^96 - 1 and -p^-1 = 1 mod 2^64, so q = t[i] and
                // t + q p = t - q + q 2^96 + q p3 2^192: one multiplication a round in place of four.
                for (std::size_t i = 0; i < N; ++i)
                {
                    const std::uint64_t q = t[i];
                    const Wide high = static_cast<Wide>(q) * m_modulus.limb[3];
                    std::uint8_t carry = addWithCarry(0, t[i + 1], q << 32, t[i + 1]);
                    carry = addWithCarry(carry, t[i + 2], q >> 32, t[i + 2]);
                    carry = addWithCarry(carry, t[i + 3], static_cast<std::uint64_t>(high), t[i + 3]);
                    const std::uint8_t top =
                        addWithCarry(carry, t[i + 4], static_cast<std::uint64_t>(high >> 64), t[i + 4]);
                    const std::uint8_t spill = addWithCarry(0, t[i + 4], extra, t[i + 4]);
                    extra = top | spill;
                }
                finish(out, t, extra);
                return;
            }
        }
        for (std::size_t i = 0; i < N; ++i)
        {
            const std::uint64_t q = t[i] * m_m0Inverse;
            Wide sum = 0;
            for (std::size_t j = 0; j < N; ++j)
            {
                sum = static_cast<Wide>(q) * m_modulus.limb[j] + t[i + j] + (sum >> 64);
                t[i + j] = static_cast<std::uint64_t>(sum);
            }
            const Wide v = static_cast<Wide>(t[i + N]) + (sum >> 64) + extra;
            t[i + N] = static_cast<std::uint64_t>(v);
            extra = static_cast<std::uint64_t>(v >> 64);
        }
        finish(out, t, extra);
    }

    [[gnu::always_inline]] void finish(Element& out, const std::uint64_t (&t)[2 * N],
                                       std::uint64_t extra) const noexcept
    {
        Element high;
        for (std::size_t i = 0; i < N; ++i)
            high.limb[i] = t[N + i];
        const std::uint8_t borrow = subtractRaw(out, high, m_modulus);
        if (extra == 0 && borrow != 0)
            out = high;
    }

    Element m_modulus{};
    Element m_one{};
    Element m_rSquared{};
    Element m_inverseExponent{};
    std::uint64_t m_m0Inverse = 0;
    bool m_p256 = false;
};

}  // namespace corelib
