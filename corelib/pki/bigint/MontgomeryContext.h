#pragma once

#include <cstdint>

namespace corelib
{

// The working state of one exponentiation modulo an odd N of n limbs, in one allocation.
class MontgomeryContext
{
public:
    MontgomeryContext() noexcept = default;
    MontgomeryContext(const MontgomeryContext&) = delete;
    MontgomeryContext& operator=(const MontgomeryContext&) = delete;
    ~MontgomeryContext();

    // False on allocation failure; rSquared() is null when R^2 mod N could not be computed.
    bool Build(const std::uint64_t* modulus, std::uint32_t n) noexcept;
    // Reduces T (2n + 1 limbs, changed in place) to T R^-1 mod N; the n + 1 result limbs start at T[n].
    std::uint64_t* Reduce(std::uint64_t* t) noexcept;

    std::uint32_t limbs() const noexcept { return m_n; }
    const std::uint64_t* rSquared() const noexcept { return m_rSquared; }
    const std::uint64_t* modulus() const noexcept { return m_modulus; }

private:
    std::uint32_t m_n = 0;
    std::uint64_t* m_block = nullptr;
    std::uint64_t* m_next = nullptr;
    std::uint64_t* m_modulus = nullptr;
    std::uint64_t m_n0Inverse = 0;
    std::uint64_t* m_rSquared = nullptr;
};

}  // namespace corelib
