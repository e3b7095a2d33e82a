#pragma once

#include <cstdint>

namespace corelib
{

class MontgomeryContext;

// An unsigned multi-precision integer of a fixed count of 64-bit limbs (the width, never trimmed).
// Only public values pass through it (keys, signatures, digests, curve points): no operation runs in
// constant time, and none may be used on a secret.
class BigInteger
{
public:
    BigInteger() noexcept = default;
    BigInteger(const BigInteger&) = delete;
    BigInteger& operator=(const BigInteger&) = delete;
    ~BigInteger() { Release(); }

    void Release() noexcept;
    bool SetWidth(std::uint32_t limbs) noexcept;
    bool SetBitWidth(std::uint32_t bits) noexcept { return SetWidth((bits + 63) / 64); }
    bool Resize(std::uint32_t limbs, bool keepHigh) noexcept;
    bool Assign(const BigInteger& source) noexcept;
    void SetSmall(std::uint32_t value) noexcept;
    void Wipe() noexcept;

    bool ImportBigEndian(const std::uint8_t* bytes, std::uint64_t length) noexcept;
    std::uint32_t GetByteLength() const noexcept { return 8 * m_width; }
    std::uint32_t GetWidth() const noexcept { return m_limbs == nullptr ? 0 : m_width; }
    const std::uint64_t* GetLimbs() const noexcept { return m_limbs; }
    std::uint64_t* GetLimbs() noexcept { return m_limbs; }

    std::uint32_t GetBitLength() const noexcept;
    bool TestBit(std::uint32_t bit) const noexcept;
    bool IsZero() const noexcept;
    bool IsOne() const noexcept;
    bool IsNegative() const noexcept;
    int Compare(const BigInteger& other) const noexcept;
    bool EqualsValue(const BigInteger& other) const noexcept;
    bool Equals(const BigInteger& other) const noexcept;

    int Add(const BigInteger& other) noexcept;
    int Subtract(const BigInteger& other) noexcept;
    bool Negate() noexcept;
    bool Multiply(const BigInteger& a, const BigInteger& b) noexcept;
    bool ShiftRight(const BigInteger& source, std::uint32_t bits) noexcept;
    bool KeepLowBits(const BigInteger& source, std::uint32_t bits) noexcept;
    bool DivMod(BigInteger& remainder, const BigInteger& dividend, const BigInteger& divisor) noexcept;
    bool MulMod(const BigInteger& a, const BigInteger& b, const BigInteger& m) noexcept;
    bool ModExp(const BigInteger& base, const BigInteger& exponent, const BigInteger& m) noexcept;
    // The same with a context built for m beforehand, so that many exponentiations modulo one m share it; a
    // null context, or one built for another modulus, gives the call its own.
    bool ModExp(const BigInteger& base, const BigInteger& exponent, const BigInteger& m,
                const MontgomeryContext* context) noexcept;
    // Whether ModExp takes the Montgomery path for this exponent and modulus, where a context serves: an odd
    // modulus and an exponent whose low limb exceeds 257 or that reaches limb 2. Small exponents such as 3
    // cost less by plain division than the context does.
    static bool UsesMontgomery(const BigInteger& exponent, const BigInteger& m) noexcept;
    bool ModInverse(const BigInteger& a, const BigInteger& m) noexcept;

private:
    bool montgomeryPower(const BigInteger& base, const BigInteger& exponent, const BigInteger& m,
                         const MontgomeryContext& context) noexcept;

    std::uint64_t* m_limbs = nullptr;
    std::uint32_t m_width = 0;
};

}  // namespace corelib
