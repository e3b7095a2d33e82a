#pragma once

#include <cstdint>

namespace corelib
{

// The constants of arithmetic modulo an odd N of n limbs in Montgomery form (R = 2^(64 n)): N, -N^-1 mod 2^64
// and R^2 mod N, in one allocation. Once built a context is only read, so one context may serve many
// exponentiations, on several threads at once: each brings its own scratch limbs.
class MontgomeryContext
{
public:
    MontgomeryContext() noexcept = default;
    MontgomeryContext(const MontgomeryContext&) = delete;
    MontgomeryContext& operator=(const MontgomeryContext&) = delete;
    ~MontgomeryContext();

    // How the products are formed: the fastest way this processor has, or portable code everywhere (the same
    // results; chosen so that both can be checked on one machine).
    enum class Arithmetic
    {
        fastest,
        portable
    };

    // False on allocation failure; rSquared() is null when R^2 mod N could not be computed.
    bool Build(const std::uint64_t* modulus, std::uint32_t n, Arithmetic arithmetic = Arithmetic::fastest) noexcept;
    // Whether the context was built for this modulus of n limbs.
    bool IsFor(const std::uint64_t* modulus, std::uint32_t n) const noexcept;
    // Reduces T (2n + 1 limbs below N R, changed in place) to T R^-1 mod N; the n + 1 result limbs start at T[n].
    std::uint64_t* Reduce(std::uint64_t* t) const noexcept;

    // out = a b R^-1 mod N, every number n limbs, a and b below N; out may be a or b. scratch: n limbs.
    void Multiply(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b,
                  std::uint64_t* scratch) const noexcept;
    // out = a^2 R^-1 mod N, as Multiply (a, a) with each cross product computed once. scratch: 2n limbs.
    void Square(std::uint64_t* out, const std::uint64_t* a, std::uint64_t* scratch) const noexcept;
    // out = a R^-1 mod N for a below N: the value of a Montgomery form. out may be a. scratch: 2n limbs.
    void Leave(std::uint64_t* out, const std::uint64_t* a, std::uint64_t* scratch) const noexcept;

    std::uint32_t limbs() const noexcept { return m_n; }
    const std::uint64_t* rSquared() const noexcept { return m_rSquared; }
    const std::uint64_t* modulus() const noexcept { return m_modulus; }

private:
    template <bool Accelerated>
    void multiply(std::uint64_t* out, const std::uint64_t* a, const std::uint64_t* b,
                  std::uint64_t* scratch) const noexcept;
    template <bool Accelerated>
    void square(std::uint64_t* out, const std::uint64_t* a, std::uint64_t* scratch) const noexcept;
    // out (n limbs) = T R^-1 mod N for T (2n limbs, used up) below N R.
    template <bool Accelerated>
    void reduce(std::uint64_t* out, std::uint64_t* t) const noexcept;
    // out (n limbs) = (value + top 2^(64 n)) mod N for a value below 2N.
    void subtractModulusIfAbove(std::uint64_t* out, std::uint64_t top) const noexcept;

    std::uint32_t m_n = 0;
    std::uint64_t* m_block = nullptr;
    std::uint64_t* m_modulus = nullptr;
    std::uint64_t m_n0Inverse = 0;
    std::uint64_t* m_rSquared = nullptr;
    bool m_accelerated = true;
};

}  // namespace corelib
